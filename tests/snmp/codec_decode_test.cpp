/*
 * Tests the decoding of SNMP answers from the bottom up: single BER elements first, then whole
 * messages into a request handle or a message record, and last a request-id read straight from the
 * header. Inputs are built from hex text or nested Tlv calls, copied into a tight buffer and
 * decoded from there. A result of 0 means success and 5 a refusal. A refused element reader leaves
 * its cursor and output as they were, whereas the two message decoders keep what they stored
 * before the fault. Many tests therefore preset a marker value and check whether it survived.
 */
#include <gtest/gtest.h>

#include <climits>

#include "codec_fixture.h"
#include "snmp/oid_decode.h"

using tarnwick::test::Answer;
using tarnwick::test::Arcs;
using tarnwick::test::Bytes;
using tarnwick::test::Hex;
using tarnwick::test::Join;
using tarnwick::test::MakeHandle;
using tarnwick::test::MessageBlock;
using tarnwick::test::OctetBytes;
using tarnwick::test::Record;
using tarnwick::test::SysDescrName;
using tarnwick::test::Text;
using tarnwick::test::Tlv;
using tarnwick::test::Varbind;
using tarnwick::OIDDecode;

namespace {

// The received bytes live in an allocation of exactly their size, so that a
// read past them shows under AddressSanitizer.
class Received {
 public:
  // An empty input still allocates one byte, but size_ stays 0 and begin() equals end(), so a
  // reader sees no bytes. The copy is skipped in that case.
  explicit Received(const Bytes &b) : data_(new unsigned char[b.empty() ? 1 : b.size()]), size_(b.size()) {
    if (!b.empty()) std::memcpy(data_.get(), b.data(), b.size());
  }
  const unsigned char *begin() const { return data_.get(); }
  const unsigned char *end() const { return data_.get() + size_; }
  // The decoders take a 16-bit size, so inputs have to stay below 65536 bytes; a longer one would
  // wrap here.
  uint16_t size() const { return static_cast<uint16_t>(size_); }

 private:
  std::unique_ptr<unsigned char[]> data_;
  size_t size_;
};

// The high form is marked by five low bits that are all set: BF & 1F is 1F and is refused, while
// 9E & 1F is 1E and passes. An empty input is refused as well.
TEST(Readers, TagRefusesOnlyTheHighTagNumberForm) {
  const struct {
    const char *bytes;
    int result;
    unsigned char tag;
  } cases[] = {
      {"30", 0, 0x30}, {"A2", 0, 0xA2}, {"9E", 0, 0x9E}, {"00", 0, 0x00}, {"45", 0, 0x45},
      {"1F", 5, 0}, {"3F", 5, 0}, {"BF", 5, 0}, {"FF", 5, 0}, {"", 5, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.bytes);
    Received in(Hex(c.bytes));
    const unsigned char *cursor = in.begin();
    // A marker: a refused read must leave it in place.
    unsigned char tag = 0x77;
    OIDDecode dec;
    EXPECT_EQ(dec.ReadTag(cursor, in.end(), &tag), c.result);
    EXPECT_EQ(tag, c.result == 0 ? c.tag : 0x77);
    EXPECT_EQ(cursor, in.begin() + (c.result == 0 ? 1 : 0));
  }
}

TEST(Readers, LengthTakesShort81And82FormsOnly) {
  // 81 announces one length byte and 82 two, high byte first: 82 01 2C is 1 x 256 + 44 = 300.
  // Longer spellings than needed, such as 81 05, are accepted. 80, the indefinite form, is
  // refused. The consumed column is 0 on refusal, even where the first byte could be read.
  const struct {
    const char *bytes;
    int result;
    uint16_t length;
    size_t consumed;
  } cases[] = {
      {"00", 0, 0, 1},       {"7F", 0, 127, 1},         {"81 80", 0, 128, 2}, {"81 05", 0, 5, 2},
      {"82 01 2C", 0, 300, 3}, {"82 FF FF", 0, 65535, 3}, {"82 00 05", 0, 5, 3},
      {"80", 5, 0, 0},       {"83 00 00 01", 5, 0, 0},  {"84 00 00 00 01", 5, 0, 0},
      {"FF", 5, 0, 0},       {"81", 5, 0, 0},           {"82 01", 5, 0, 0},   {"", 5, 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.bytes);
    Received in(Hex(c.bytes));
    const unsigned char *cursor = in.begin();
    uint16_t length = 0xBEEF;
    OIDDecode dec;
    EXPECT_EQ(dec.ReadLength(cursor, in.end(), &length), c.result);
    EXPECT_EQ(length, c.result == 0 ? c.length : 0xBEEF);
    EXPECT_EQ(cursor, in.begin() + c.consumed);
  }
}

// The declared contents length is kept apart from the bytes, so a case can claim more than was
// received. Both integer readers run on the same input.
struct IntegerCase {
  const char *bytes;
  uint16_t length;
  int result;
  int32_t asSigned;
  uint32_t asUnsigned;
};

TEST(Readers, IntegersOfOneToFiveBytes) {
  // The signed reader extends the sign of the first byte: FF 7F is -129 signed and 255 x 256 + 127
  // = 65407 unsigned. With five bytes the last four make the value, so 00 FF FF FF FF is -1 when
  // signed. Lengths of 0 and of 6 are refused.
  const IntegerCase cases[] = {
      {"FF", 1, 0, -1, 255},
      {"7F", 1, 0, 127, 127},
      {"80", 1, 0, -128, 128},
      {"00 80", 2, 0, 128, 128},
      {"FF 7F", 2, 0, -129, 65407},
      {"80 00 00", 3, 0, -8388608, 8388608},
      {"7F FF FF", 3, 0, 8388607, 8388607},
      {"FF FF FF FF", 4, 0, -1, 0xFFFFFFFFu},
      {"80 00 00 00", 4, 0, INT32_MIN, 0x80000000u},
      {"00 FF FF FF FF", 5, 0, -1, 0xFFFFFFFFu},
      {"12 00 00 00 01", 5, 0, 1, 1},  // the first of five is ignored
      {"", 0, 5, 0, 0},
      {"00 00 00 00 00 01", 6, 5, 0, 0},
      {"01", 2, 5, 0, 0},  // the contents reach past the bytes received
      {"01 02 03 04", 5, 5, 0, 0},
  };
  for (const IntegerCase &c : cases) {
    SCOPED_TRACE(c.bytes);
    Received in(Hex(c.bytes));
    OIDDecode dec;
    const unsigned char *cursor = in.begin();
    int32_t s = 0x5A5A;
    EXPECT_EQ(dec.ReadSignedInteger(cursor, in.end(), &s, c.length), c.result);
    EXPECT_EQ(s, c.result == 0 ? c.asSigned : 0x5A5A);
    EXPECT_EQ(cursor, in.begin() + (c.result == 0 ? c.length : 0));
    // The signed read moved the cursor past the contents, so it goes back to the start for the
    // unsigned one.
    cursor = in.begin();
    uint32_t u = 0x5A5A;
    EXPECT_EQ(dec.ReadUnsignedInteger(cursor, in.end(), &u, c.length), c.result);
    EXPECT_EQ(u, c.result == 0 ? c.asUnsigned : 0x5A5Au);
    EXPECT_EQ(cursor, in.begin() + (c.result == 0 ? c.length : 0));
  }
}

// A case expects either the arcs or a refusal. The arcs column is compared only when result is 0.
struct OidCase {
  const char *name;
  const char *bytes;
  uint16_t length;  // 0xFFFF: all the bytes
  uint16_t capacity;
  int result;
  std::vector<uint32_t> arcs;
};

TEST(Readers, OidOfAnyFirstArcsWithinTheBufferCapacity) {
  // Arcs are base 128 with the top bit meaning "more follows": 84 A2 70 is 4 x 16384 + 34 x 128 +
  // 112 = 70000. The first subidentifier holds two arcs: 81 34 is 180, and 180 - 80 gives 2.100.
  // For 2.(2^32-1) it is 2^32 + 79, which does not fit in 32 bits before the 80 is taken off. An
  // unended later arc is dropped, while an unended first one is refused.
  const OidCase cases[] = {
      {"1.3", "2B", 0xFFFF, 30, 0, {1, 3}},
      {"sysDescr.0", "2B 06 01 02 01 01 01 00", 0xFFFF, 30, 0, {1, 3, 6, 1, 2, 1, 1, 1, 0}},
      {"multi-byte arcs", "2B 81 00 FF 7F 81 80 00 FF FF 7F", 0xFFFF, 30, 0, {1, 3, 128, 16383, 16384, 2097151}},
      // Arcs keep their 32 bits.
      {"arc 70000", "2B 84 A2 70", 0xFFFF, 30, 0, {1, 3, 70000}},
      {"arc 2^32-1", "2B 8F FF FF FF 7F", 0xFFFF, 30, 0, {1, 3, 4294967295u}},
      {"empty", "", 0, 30, 0, {}},
      {"trailing continuation dropped", "2B 06 81", 0xFFFF, 30, 0, {1, 3, 6}},
      {"only its length is read", "2B 06 01 04", 2, 30, 0, {1, 3, 6}},
      {"exactly the capacity", "2B 01 02", 0xFFFF, 4, 0, {1, 3, 1, 2}},
      {"one arc over the capacity", "2B 01 02 03", 0xFFFF, 4, 5, {}},
      {"no room for 1.3", "2B", 0xFFFF, 1, 5, {}},
      // The first subidentifier is 40 x arc 0 + arc 1, arc 0 at most 2.
      {"1.2", "2A 01", 0xFFFF, 30, 0, {1, 2, 1}},
      {"0.0", "00", 0xFFFF, 30, 0, {0, 0}},
      {"0.39", "27", 0xFFFF, 30, 0, {0, 39}},
      {"1.0", "28", 0xFFFF, 30, 0, {1, 0}},
      {"2.0", "50", 0xFFFF, 30, 0, {2, 0}},
      {"2.47", "7F", 0xFFFF, 30, 0, {2, 47}},
      {"2.100 in two bytes", "81 34 03", 0xFFFF, 30, 0, {2, 100, 3}},
      {"2.16304 in three bytes", "81 80 00", 0xFFFF, 30, 0, {2, 16304}},
      {"2.(2^32-1) in five bytes", "90 80 80 80 4F 01", 0xFFFF, 30, 0, {2, 4294967295u, 1}},
      {"first subidentifier never ends", "81 B4", 0xFFFF, 30, 5, {}},
      {"no room for 2.100", "81 34", 0xFFFF, 1, 5, {}},
      {"2.100 and one arc over the capacity", "81 34 01 02", 0xFFFF, 3, 5, {}},
      {"past the bytes received", "2B 06", 3, 30, 5, {}},
  };
  for (const OidCase &c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = Hex(c.bytes);
    uint16_t length = c.length == 0xFFFF ? static_cast<uint16_t>(bytes.size()) : c.length;
    Received in(bytes);
    // One element beyond the capacity holds a marker, so that a store past the end is noticed.
    std::vector<uint32_t> storage(c.capacity + 1u, 0xEEEEEEEE);
    // The count starts at 7, a value no accepted case produces by accident with its arcs, and must
    // still be 7 after a refusal.
    OID_ARCS oid{7, c.capacity, storage.data()};
    const unsigned char *cursor = in.begin();
    OIDDecode dec;
    EXPECT_EQ(dec.ReadOid(cursor, in.end(), &oid, length), c.result);
    if (c.result == 0) {
      EXPECT_EQ(Arcs(&oid), c.arcs);
      // The cursor moves by the declared length, not to the end of the input: with length 2 of the
      // bytes 2B 06 01 04, the last two stay unread.
      EXPECT_EQ(cursor, in.begin() + length);
    } else {
      EXPECT_EQ(oid.count, 7);
      EXPECT_EQ(cursor, in.begin());
    }
    // Nothing is ever stored past the capacity.
    EXPECT_EQ(storage[c.capacity], 0xEEEEEEEE);
  }
}

TEST(Readers, OidOf31ArcsDoesNotFitAnAnswerBufferOf30) {
  Bytes contents{0x2B};
  contents.resize(30, 0x01);  // 1.3 and 29 more: 31 arcs
  Received in(contents);
  std::vector<uint32_t> storage(31, 0);
  OID_ARCS oid{0, 30, storage.data()};
  const unsigned char *cursor = in.begin();
  OIDDecode dec;
  EXPECT_EQ(dec.ReadOid(cursor, in.end(), &oid, in.size()), 5);
  // The same cursor serves again because the refused read did not move it. One byte less means one
  // arc less: 2B gives two arcs and the other 28 bytes one each, 30 in all.
  EXPECT_EQ(dec.ReadOid(cursor, in.end(), &oid, static_cast<uint16_t>(in.size() - 1)), 0);
  EXPECT_EQ(oid.count, 30);
}

TEST(Readers, OidAndOctetsWithoutBufferFail) {
  Received in(Hex("2B 06"));
  const unsigned char *cursor = in.begin();
  OIDDecode dec;
  EXPECT_EQ(dec.ReadOid(cursor, in.end(), nullptr, 2), 5);
  EXPECT_EQ(dec.ReadOctets(cursor, in.end(), nullptr, 2), 5);
  // Even zero octets need a buffer object, since the length has to be stored somewhere.
  EXPECT_EQ(dec.ReadOctets(cursor, in.end(), nullptr, 0), 5);
  EXPECT_EQ(cursor, in.begin());
}

TEST(Readers, OctetsKeepAtMost255BytesAndTheCapacityButConsumeAll) {
  // What is kept is the smallest of the length, the capacity and 255: 300 bytes into 1000 keep
  // 255, and 6 bytes into 4 keep 4. With no capacity nothing is kept, and the read still succeeds.
  const struct {
    size_t length;
    uint16_t capacity;
    size_t kept;
  } cases[] = {{3, 255, 3}, {0, 255, 0}, {255, 255, 255}, {300, 255, 255}, {300, 1000, 255}, {6, 4, 4}, {6, 0, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.length);
    Bytes value(c.length);
    for (size_t i = 0; i < value.size(); ++i) value[i] = static_cast<unsigned char>(i);
    Received in(value);
    Bytes storage(c.capacity + 1u, 0xEE);
    OCTETS octets{99, c.capacity, storage.data()};
    const unsigned char *cursor = in.begin();
    OIDDecode dec;
    EXPECT_EQ(dec.ReadOctets(cursor, in.end(), &octets, static_cast<uint16_t>(c.length)), 0);
    EXPECT_EQ(octets.length, c.kept);
    EXPECT_EQ(Bytes(storage.begin(), storage.begin() + c.kept), Bytes(value.begin(), value.begin() + c.kept));
    // The first byte after the kept ones still has its marker, so no terminator or surplus byte
    // was written.
    EXPECT_EQ(storage[c.kept], 0xEE);
    // The cursor passes the whole value even when it was cut. Otherwise the next element would be
    // looked for in the middle of this one.
    EXPECT_EQ(cursor, in.end());
  }
  Received in(Hex("61 62"));
  Bytes storage(4, 0);
  OCTETS octets{1, 3, storage.data()};
  const unsigned char *cursor = in.begin();
  OIDDecode dec;
  // Three bytes are declared but two received. Unlike a value too long for its buffer, this is
  // refused, and nothing is stored.
  EXPECT_EQ(dec.ReadOctets(cursor, in.end(), &octets, 3), 5);
  EXPECT_EQ(octets.length, 1);
  EXPECT_EQ(cursor, in.begin());
}

// A handle whose items are all gets: they own every answer buffer.
std::unique_ptr<SNMP> GetHandle(size_t items, int operation = 0, const char *read = "public",
                                const char *write = "private") {
  // In the operation argument 0 is a get, 1 a get-next and 3 a set. The community texts also set
  // the room for the answer's community: "public" gives a capacity of 6.
  std::vector<OID_VALUE> records(items, Record("1.3.6.1.2.1.1.1.0", SNMP_TYPE_NULL));
  return MakeHandle(operation, records, read, write);
}

// The input buffer is freed on return, so whatever the handle holds afterwards must have been
// copied out of it.
int Decode(SNMP *h, const Bytes &answer) {
  Received in(answer);
  OIDDecode dec;
  return dec.DecodeResponse(h, in.begin(), in.size());
}

TEST(DecodeResponse, FillsTheHeaderFieldsAndEachItem) {
  auto h = GetHandle(2);
  // A marker that the decoder has to replace with the number of varbinds it found.
  h->answerVarbindCount = 99;
  Bytes answer = Tlv(0x30, Join({Tlv(0x02, {0x00}), Tlv(0x04, Text("public")),
                                 Tlv(0xA2, Join({Tlv(0x02, {0xFF, 0x38}), Tlv(0x02, {0x02}), Tlv(0x02, {0x01}),
                                                 Tlv(0x30, Join({Varbind(SysDescrName(), Tlv(0x04, Text("box"))),
                                                                 Varbind(Hex("2B 06 01 02 01 01 03 00"),
                                                                         Tlv(0x43, {0x01, 0x00}))}))}))}));
  ASSERT_EQ(Decode(h.get(), answer), 0);
  EXPECT_EQ(h->version, 0);
  // The PDU type is the tag's low five bits: A2 & 1F is 2.
  EXPECT_EQ(h->answerPduType, 2);
  // The request-id is read signed: FF 38 is 65336, and 65336 - 65536 is -200.
  EXPECT_EQ(h->answerRequestId, -200);
  EXPECT_EQ(h->errorStatus, 2);
  EXPECT_EQ(h->errorIndex, 1);
  EXPECT_EQ(h->answerVarbindCount, 2);
  EXPECT_EQ(Arcs(h->items[0]->answerOid), (std::vector<uint32_t>{1, 3, 6, 1, 2, 1, 1, 1, 0}));
  EXPECT_EQ(h->items[0]->answerType, 0x04);
  EXPECT_EQ(OctetBytes(h->items[0]->answerOctets), Text("box"));
  EXPECT_EQ(Arcs(h->items[1]->answerOid), (std::vector<uint32_t>{1, 3, 6, 1, 2, 1, 1, 3, 0}));
  EXPECT_EQ(h->items[1]->answerType, 0x43);
  EXPECT_EQ(h->items[1]->answerInteger, 256);
}

TEST(DecodeResponse, VersionErrorStatusAndIndexAreReadUnsigned) {
  // An empty varbind list needs no items, so a handle without any is enough to test the header.
  auto h = GetHandle(0);
  Bytes answer = Tlv(0x30, Join({Tlv(0x02, {0xFF}), Tlv(0x04, {}),
                                 Tlv(0xA2, Join({Tlv(0x02, {0xFF}), Tlv(0x02, {0x80}), Tlv(0x02, {0xFF, 0xFE}),
                                                 Tlv(0x30, {})}))}));
  ASSERT_EQ(Decode(h.get(), answer), 0);
  EXPECT_EQ(h->version, 255);
  // The same byte FF gives 255 as a version but -1 as a request-id, which is the one signed field
  // of the header.
  EXPECT_EQ(h->answerRequestId, -1);
  EXPECT_EQ(h->errorStatus, 128);
  EXPECT_EQ(h->errorIndex, 65534);
}

// Several expectations hold for refused values too: the answer type is stored before the value is
// read, so it shows the tag even when the result is 5.
struct ValueCase {
  const char *name;
  int requestType;  // of the one item
  Bytes value;      // the value element
  int result;
  int answerType;
  int32_t answerInteger;  // checked for the integer kinds
  Bytes answerOctets;     // checked when the item has octets
  std::vector<uint32_t> answerOidValue;  // checked when the item has an OID value buffer
};

TEST(DecodeResponse, ValuesByClassAndTheBuffersTheItemOwns) {
  const Bytes ip{0xC0, 0xA8, 0x00, 0x01};
  // Unsigned kinds are stored in a signed 32-bit field, so the counter 2^31 appears as INT32_MIN.
  // An unknown tag is stepped over by its length and succeeds. A high-form tag cannot be read at
  // all, so the answer type stays 0.
  const ValueCase cases[] = {
      {"integer FF is -1", SNMP_TYPE_NULL, Tlv(0x02, {0xFF}), 0, 0x02, -1, {}, {}},
      {"five bytes, all bits", SNMP_TYPE_NULL, Tlv(0x02, Hex("00 FF FF FF FF")), 0, 0x02, -1, {}, {}},
      {"six bytes", SNMP_TYPE_NULL, Tlv(0x02, Hex("00 00 00 00 00 01")), 5, 0x02, 77, {}, {}},
      {"empty integer", SNMP_TYPE_NULL, Tlv(0x02, {}), 5, 0x02, 77, {}, {}},
      {"counter 2^31", SNMP_TYPE_NULL, Tlv(0x41, Hex("00 80 00 00 00")), 0, 0x41, INT32_MIN, {}, {}},
      {"gauge", SNMP_TYPE_NULL, Tlv(0x42, {0x7F}), 0, 0x42, 127, {}, {}},
      {"timeticks", SNMP_TYPE_NULL, Tlv(0x43, {0x01, 0x00}), 0, 0x43, 256, {}, {}},
      {"tag 1", SNMP_TYPE_NULL, Tlv(0x01, {0x01}), 0, 0x01, 1, {}, {}},
      {"octets", SNMP_TYPE_NULL, Tlv(0x04, Text("abc")), 0, 0x04, 77, Text("abc"), {}},
      {"empty octets", SNMP_TYPE_NULL, Tlv(0x04, {}), 0, 0x04, 77, {}, {}},
      {"ipaddress", SNMP_TYPE_NULL, Tlv(0x40, ip), 0, 0x40, 77, ip, {}},
      {"opaque", SNMP_TYPE_NULL, Tlv(0x44, {0x9F, 0x78}), 0, 0x44, 77, {0x9F, 0x78}, {}},
      {"oid value", SNMP_TYPE_NULL, Tlv(0x06, Hex("2B 06 01 04 01 81 48")), 0, 0x06, 77, {},
       {1, 3, 6, 1, 4, 1, 200}},
      {"oid value under 1.2", SNMP_TYPE_NULL, Tlv(0x06, Hex("2A 06")), 0, 0x06, 77, {}, {1, 2, 6}},
      {"oid value 0.0", SNMP_TYPE_NULL, Tlv(0x06, Hex("00")), 0, 0x06, 77, {}, {0, 0}},
      {"oid value unended", SNMP_TYPE_NULL, Tlv(0x06, Hex("81 80")), 5, 0x06, 77, {}, {}},
      {"null keeps the values", SNMP_TYPE_NULL, Hex("05 00"), 0, 0x05, 77, {}, {}},
      {"unknown tag is skipped", SNMP_TYPE_NULL, Tlv(0x45, {1, 2, 3}), 0, 0x45, 77, {}, {}},
      {"noSuchObject style tag", SNMP_TYPE_NULL, Tlv(0x80, {}), 0, 0x80, 77, {}, {}},
      {"high-tag value", SNMP_TYPE_NULL, Hex("5F 01 00"), 5, 0, 77, {}, {}},
      // A typed item takes only its own kind and the integers.
      {"integer item, octets answer", SNMP_TYPE_INTEGER, Tlv(0x04, Text("x")), 5, 0x04, 77, {}, {}},
      {"integer item, oid answer", SNMP_TYPE_INTEGER, Tlv(0x06, Hex("2B 06")), 5, 0x06, 77, {}, {}},
      {"integer item, counter answer", SNMP_TYPE_INTEGER, Tlv(0x41, {0x05}), 0, 0x41, 5, {}, {}},
      {"octets item, oid answer", SNMP_TYPE_OCTETS, Tlv(0x06, Hex("2B 06")), 5, 0x06, 77, {}, {}},
      {"octets item, integer answer", SNMP_TYPE_OCTETS, Tlv(0x02, {0x05}), 0, 0x02, 5, {}, {}},
      {"oid item, octets answer", SNMP_TYPE_OID, Tlv(0x04, Text("x")), 5, 0x04, 77, {}, {}},
      {"oid item, oid answer", SNMP_TYPE_OID, Tlv(0x06, Hex("2B 06")), 0, 0x06, 77, {}, {1, 3, 6}},
      {"ipaddress item, ipaddress answer", SNMP_TYPE_IPADDRESS, Tlv(0x40, ip), 0, 0x40, 77, ip, {}},
      {"gauge item, octets answer", SNMP_TYPE_GAUGE32, Tlv(0x04, Text("x")), 5, 0x04, 77, {}, {}},
  };
  const unsigned char ipText[] = {1, 2, 3, 4};
  for (const ValueCase &c : cases) {
    SCOPED_TRACE(c.name);
    // The record has to carry a value fitting its type before a handle can be built from it: an
    // OID as text, an address as four bytes, and for the rest a 0.
    OID_VALUE record = c.requestType == SNMP_TYPE_OID       ? tarnwick::test::TextRecord("1.3.6", SNMP_TYPE_OID, "1.3")
                       : c.requestType == SNMP_TYPE_IPADDRESS ? Record("1.3.6", SNMP_TYPE_IPADDRESS, 4, ipText, 4)
                                                              : Record("1.3.6", c.requestType, 0);
    auto h = MakeHandle(0, {record});
    tarnwick::OID_MESS *item = h->items[0];
    // A marker for the integer field: answers of other kinds, and refused integers, must leave 77
    // there.
    item->answerInteger = 77;
    EXPECT_EQ(Decode(h.get(), Answer({Varbind(Hex("2B 06"), c.value)})), c.result);
    EXPECT_EQ(item->answerType, c.answerType);
    EXPECT_EQ(item->answerInteger, c.answerInteger);
    // Which buffers an item owns depends on its request type, so each is checked only where it
    // exists. A missing buffer is also why an integer item refuses octets.
    if (item->answerOctets) {
      EXPECT_EQ(OctetBytes(item->answerOctets), c.answerOctets);
    }
    if (item->answerOidValue) {
      if (c.answerOidValue.empty())
        EXPECT_EQ(item->answerOidValue->count, 30);  // as the item was built
      else
        EXPECT_EQ(Arcs(item->answerOidValue), c.answerOidValue);
    }
  }
}

TEST(DecodeResponse, AnOctetStringOf300BytesKeeps255AndTheNextVarbindIsRead) {
  auto h = GetHandle(2);
  // If the decoder advanced by the 255 bytes kept instead of the 300 declared, it would meet 41
  // where the next varbind's tag 30 belongs and fail.
  Bytes value(300, 0x41);
  ASSERT_EQ(Decode(h.get(), Answer({Varbind(SysDescrName(), Tlv(0x04, value)),
                                    Varbind(SysDescrName(), Tlv(0x02, {0x07}))})),
            0);
  EXPECT_EQ(OctetBytes(h->items[0]->answerOctets), Bytes(255, 0x41));
  EXPECT_EQ(h->items[1]->answerInteger, 7);
  EXPECT_EQ(h->answerVarbindCount, 2);
}

TEST(DecodeResponse, AValueOfAnUnknownTagIsSkippedAndTheNextVarbindIsRead) {
  auto h = GetHandle(2);
  // The decoder knows nothing of tag 45 but trusts its length of 3, and so lands exactly on the
  // second varbind.
  ASSERT_EQ(Decode(h.get(), Answer({Varbind(SysDescrName(), Tlv(0x45, {1, 2, 3})),
                                    Varbind(SysDescrName(), Tlv(0x02, {0x09}))})),
            0);
  EXPECT_EQ(h->items[0]->answerType, 0x45);
  EXPECT_EQ(h->items[1]->answerType, 0x02);
  EXPECT_EQ(h->items[1]->answerInteger, 9);
}

TEST(DecodeResponse, NamesUnendedOrLongerThanTheBufferAreRefused) {
  Bytes thirtyOne{0x2B};
  // 2B stands for two arcs and the 29 bytes after it for one each. Dropping the last byte gives
  // the longest name that fits.
  thirtyOne.resize(30, 0x01);
  Bytes thirty(thirtyOne.begin(), thirtyOne.end() - 1);
  const struct {
    const char *name;
    Bytes contents;
    int result;
    uint16_t arcs;
  } cases[] = {
      {"1.2.1", Hex("2A 01"), 0, 3},  {"2.0", Hex("50"), 0, 2},    {"first subidentifier unended", Hex("81"), 5, 0},
      {"31 arcs", thirtyOne, 5, 0}, {"30 arcs", thirty, 0, 30}, {"empty name", {}, 0, 0},
  };
  for (const auto &c : cases) {
    // An empty name is not an error: it decodes to a count of 0.
    SCOPED_TRACE(c.name);
    auto h = GetHandle(1);
    EXPECT_EQ(Decode(h.get(), Answer({Varbind(c.contents, Hex("05 00"))})), c.result);
    if (c.result == 0) {
      EXPECT_EQ(h->items[0]->answerOid->count, c.arcs);
    }
  }
}

TEST(DecodeResponse, ANameNotShorterThanItsVarbindIsRefused) {
  // The varbind declares 4 bytes, its name 4 more: the name is not shorter.
  const Bytes answer = Answer({Hex("30 04 06 04 2B 06 01 02 05 00")});
  auto h = GetHandle(1);
  EXPECT_EQ(Decode(h.get(), answer), 5);
  // One byte longer, the varbind holds the name with room to spare.
  auto h2 = GetHandle(1);
  // The check compares the two declared lengths and nothing more: 4 is less than 5, although the
  // name and value really take 8 bytes.
  EXPECT_EQ(Decode(h2.get(), Answer({Hex("30 05 06 04 2B 06 01 02 05 00")})), 0);
  EXPECT_EQ(Arcs(h2->items[0]->answerOid), (std::vector<uint32_t>{1, 3, 6, 1, 2}));
}

TEST(DecodeResponse, OneVarbindMoreThanItemsFailsAfterTheEarlierItemsTookTheirAnswers) {
  auto h = GetHandle(2);
  // The count is stored once the whole list has been read, so after a failure the old value is
  // still there.
  h->answerVarbindCount = 42;
  const Bytes answer = Answer({Varbind(SysDescrName(), Tlv(0x02, {0x01})), Varbind(SysDescrName(), Tlv(0x02, {0x02})),
                               Varbind(SysDescrName(), Tlv(0x02, {0x03}))});
  // The handle has two items for three varbinds. The third has nowhere to go, but the first two
  // have already been stored.
  EXPECT_EQ(Decode(h.get(), answer), 5);
  EXPECT_EQ(h->items[0]->answerInteger, 1);
  EXPECT_EQ(h->items[1]->answerInteger, 2);
  EXPECT_EQ(h->answerVarbindCount, 42);
  // The header is stored before the list is walked, so the request-id is there even though the
  // call failed.
  EXPECT_EQ(h->answerRequestId, 201);
}

TEST(DecodeResponse, AnEmptyVarbindListDecodesWithNone) {
  auto h = GetHandle(1);
  h->answerVarbindCount = 42;
  // With no varbinds the items are not touched, so answers from an earlier decode would remain.
  // Callers have to go by the count.
  h->items[0]->answerType = 0x66;
  EXPECT_EQ(Decode(h.get(), Answer({})), 0);
  EXPECT_EQ(h->answerVarbindCount, 0);
  EXPECT_EQ(h->items[0]->answerType, 0x66);
}

TEST(DecodeResponse, AnyPduTagButTheHighFormIsTakenAsTheAnswer) {
  const struct {
    unsigned char tag;
    int result;
    int pduType;
  } cases[] = {{0xA2, 0, 2}, {0xA0, 0, 0}, {0xA3, 0, 3}, {0x30, 0, 0x10}, {0xBF, 5, -1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.tag);
    auto h = GetHandle(1);
    h->answerPduType = -1;
    EXPECT_EQ(Decode(h.get(), Answer({Varbind(SysDescrName(), Hex("05 00"))}, "public", c.tag)), c.result);
    EXPECT_EQ(h->answerPduType, c.pduType);
  }
}

TEST(DecodeResponse, TheCommunityBufferOfTheOperationReceivesTheAnswersCommunity) {
  // Get and get-next write into the read community, set into the write community; the other one
  // must stay as it was. The buffer does not grow: ten characters into a capacity of 6 leave
  // "abcdef".
  const struct {
    const char *name;
    int operation;
    const char *answerCommunity;
    const char *read;   // afterwards
    const char *write;  // afterwards
  } cases[] = {
      {"get, same length", 0, "abcdef", "abcdef", "private"},
      {"get, longer is cut to the capacity", 0, "abcdefghij", "abcdef", "private"},
      {"get, empty", 0, "", "", "private"},
      {"get-next", 1, "xy", "xy", "private"},
      {"set", 3, "wxyz", "public", "wxyz"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto h = GetHandle(1, c.operation, "public", "private");
    EXPECT_EQ(Decode(h.get(), Answer({Varbind(SysDescrName(), Hex("05 00"))}, c.answerCommunity)), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(h->readCommunity.data), h->readCommunity.length), c.read);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(h->writeCommunity.data), h->writeCommunity.length), c.write);
    // A shorter answer changes the length but not the capacity, so a later and longer community
    // still has its full room.
    EXPECT_EQ(h->readCommunity.capacity, 6);
  }
}

// The 35-byte get, read as an answer, with one byte changed.
TEST(DecodeResponse, RequiredTagsAndLengthForms) {
  // Byte offsets: 0 message, 2 version, 5 community, 7 PDU, 9 request-id, 13 error-status, 16
  // error-index, 19 list, 21 varbind, 23 name and 33 value. Each is a tag, with its length in the
  // next byte.
  const Bytes get = Hex("30 21 02 01 00 04 00 A0 1A 02 02 00 C9 02 01 00 02 01 00 30 0E 30 0C 06 08 2B 06 01 02 01 "
                        "01 01 00 05 00");
  // A message or PDU length in a readable form passes even when it is wrong, because it is not
  // compared with the bytes received. An unsupported form fails wherever it stands.
  const struct {
    const char *name;
    size_t offset;
    unsigned char byte;
    int result;
  } cases[] = {
      {"unchanged", 0, 0x30, 0},
      {"message tag", 0, 0x31, 5},
      {"message length not compared", 1, 0x7F, 0},
      {"message length indefinite", 1, 0x80, 5},
      {"message length 83", 1, 0x83, 5},
      {"message length 84", 1, 0x84, 5},
      {"version tag", 2, 0x03, 5},
      {"community tag", 5, 0x05, 5},
      {"pdu tag high form", 7, 0x1F, 5},
      {"pdu length not compared", 8, 0x01, 0},
      {"pdu length indefinite", 8, 0x80, 5},
      {"request-id tag", 9, 0x04, 5},
      {"error-status tag", 13, 0x04, 5},
      {"error-index tag", 16, 0x04, 5},
      {"list tag", 19, 0x31, 5},
      {"varbind tag", 21, 0x31, 5},
      {"name tag", 23, 0x04, 5},
      {"name under 1.2 is read", 25, 0x2A, 0},
      {"value tag high form", 33, 0x1F, 5},
      {"value length 83", 34, 0x83, 5},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // A new copy for each case, so that exactly one byte differs from the good message.
    Bytes answer = get;
    answer[c.offset] = c.byte;
    auto h = GetHandle(1);
    EXPECT_EQ(Decode(h.get(), answer), c.result);
  }
}

TEST(DecodeResponse, BytesAfterTheLastVarbindAreIgnored) {
  Bytes answer = Answer({Varbind(SysDescrName(), Tlv(0x02, {0x05}))});
  // The list's length tells the decoder where to stop, so these bytes are not taken for another
  // varbind, although 1F would be refused as a tag.
  answer.insert(answer.end(), {0xFF, 0xFF, 0x1F});
  auto h = GetHandle(1);
  EXPECT_EQ(Decode(h.get(), answer), 0);
  EXPECT_EQ(h->items[0]->answerInteger, 5);
}

// Every cut of an answer leaves some declared length reaching past the bytes
// received; each is refused without reading beyond them.
TEST(DecodeResponse, EveryTruncatedAnswerIsRefused) {
  const Bytes answer = Answer({Varbind(SysDescrName(), Tlv(0x04, Text("printer"))),
                               Varbind(SysDescrName(), Tlv(0x06, Hex("2B 06 01 84 A2 70"))),
                               Varbind(SysDescrName(), Tlv(0x41, Hex("00 FF FF FF FF")))});
  // The uncut answer has to decode first. Otherwise the refusals below might come from a fault in
  // the answer and not from the cut.
  auto whole = GetHandle(3);
  ASSERT_EQ(Decode(whole.get(), answer), 0);
  for (size_t n = 0; n < answer.size(); ++n) {
    SCOPED_TRACE(n);
    auto h = GetHandle(3);
    EXPECT_EQ(Decode(h.get(), Bytes(answer.begin(), answer.begin() + n)), 5);
  }
}

TEST(DecodeResponse, AListLengthPastTheReceivedBytesIsRefused) {
  // The list declares one byte more than the varbind that follows.
  Bytes answer = Answer({Varbind(SysDescrName(), Hex("05 00"))});
  // The one varbind takes 14 bytes: 2 of its own header, 10 for the name and 2 for the null value.
  // The list's length byte stands just before it, 15 from the end.
  const size_t listLengthAt = answer.size() - 15;
  // Confirms that the offset points behind the list tag, so a change in how answers are built
  // cannot turn this into a test of something else.
  ASSERT_EQ(answer[listLengthAt - 1], 0x30);
  ++answer[listLengthAt];
  // Two items for one varbind, so the refusal cannot come from a lack of items.
  auto h = GetHandle(2);
  EXPECT_EQ(Decode(h.get(), answer), 5);
}

// The counterpart of Decode for the message record. The record's count must hold the number of
// entries available before the call.
int DecodeMsg(MessageBlock &block, const Bytes &answer) {
  Received in(answer);
  OIDDecode dec;
  return dec.DecodeMessage(block.msg(), in.begin(), in.size());
}

TEST(DecodeMessage, FillsTheRecord) {
  // Three entries, and room for 8 community characters.
  MessageBlock block(3, 8);
  const Bytes answer =
      Tlv(0x30, Join({Tlv(0x02, {0x00}), Tlv(0x04, Text("public")),
                      Tlv(0xA2, Join({Tlv(0x02, {0xFF}), Tlv(0x02, {0x05}), Tlv(0x02, {0x03}),
                                      Tlv(0x30, Join({Varbind(SysDescrName(), Tlv(0x02, {0xFF})),
                                                      Varbind(Hex("2B 06 01 02 01 01 02 00"),
                                                              Tlv(0x06, Hex("2B 06 01 04 01 81 48"))),
                                                      Varbind(Hex("2B 06 01 02 01 04 14 01 01 0A 00 00 01"),
                                                              Tlv(0x40, {10, 0, 0, 1}))}))}))}));
  ASSERT_EQ(DecodeMsg(block, answer), 0);
  SNMP_MSG *msg = block.msg();
  EXPECT_EQ(msg->version, 0);
  EXPECT_EQ(block.Community(), "public");
  EXPECT_EQ(msg->pduType, 2);
  EXPECT_EQ(msg->requestId, -1);
  EXPECT_EQ(msg->errorStatus, 5);
  EXPECT_EQ(msg->errorIndex, 3);
  EXPECT_EQ(msg->count, 3u);
  EXPECT_EQ(block.var(0).type, 0x02);
  EXPECT_EQ(block.var(0).intValue, -1);
  EXPECT_EQ(Arcs(block.var(0).oid), (std::vector<uint32_t>{1, 3, 6, 1, 2, 1, 1, 1, 0}));
  EXPECT_EQ(block.var(1).type, 0x06);
  EXPECT_EQ(Arcs(block.var(1).oidValue), (std::vector<uint32_t>{1, 3, 6, 1, 4, 1, 200}));
  EXPECT_EQ(block.var(2).type, 0x40);
  EXPECT_EQ(OctetBytes(block.var(2).octets), (Bytes{10, 0, 0, 1}));
  EXPECT_EQ(Arcs(block.var(2).oid), (std::vector<uint32_t>{1, 3, 6, 1, 2, 1, 4, 20, 1, 1, 10, 0, 0, 1}));
}

// INTEGER values are signed, as on the handle road; the unsigned types and
// BOOLEAN are read without sign extension.
TEST(DecodeMessage, IntegerSignedTheUnsignedTypesWithoutSignExtension) {
  // The tag decides how the same bytes are read: FF is -1 as an INTEGER but 255 as a BOOLEAN or
  // counter. Both kinds share a signed 32-bit field, so a counter of 2^32-1 is stored as -1 all
  // the same.
  const struct {
    Bytes value;
    int result;
    int32_t intValue;
  } cases[] = {
      {Tlv(0x02, {0xFB}), 0, -5},
      {Tlv(0x02, {0xFF}), 0, -1},
      {Tlv(0x02, {0xFF, 0x7F}), 0, -129},
      {Tlv(0x02, {0x00, 0xFF}), 0, 255},
      {Tlv(0x02, Hex("00 FF FF FF FF")), 0, -1},
      {Tlv(0x01, {0xFF}), 0, 255},
      {Tlv(0x41, {0xFF}), 0, 255},
      {Tlv(0x42, {0xFF, 0x7F}), 0, 65407},
      {Tlv(0x43, {0x80, 0x00, 0x00}), 0, 8388608},
      {Tlv(0x41, Hex("00 FF FF FF FF")), 0, -1},
      {Tlv(0x43, Hex("80 00 00 00")), 0, INT32_MIN},
      {Tlv(0x02, Hex("01 02 03 04 05 06")), 5, 1234},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(tarnwick::test::ToHex(c.value));
    MessageBlock block(1);
    // A marker: the six-byte integer is refused and must leave 1234 in place.
    block.var(0).intValue = 1234;
    EXPECT_EQ(DecodeMsg(block, Answer({Varbind(SysDescrName(), c.value)})), c.result);
    EXPECT_EQ(block.var(0).intValue, c.intValue);
  }
}

// The gmain family's value buffers hold 1500 bytes: an octet answer is kept
// up to the buffer's capacity, not cut to the handle road's 255.
TEST(DecodeMessage, AnOctetAnswerIsKeptUpToTheBufferCapacity) {
  // Here what is kept is the smaller of length and capacity, so 300 bytes survive whole in a
  // buffer of 1000.
  const struct {
    size_t length;
    uint16_t capacity;
    size_t kept;
  } cases[] = {{300, 1000, 300}, {300, 300, 300}, {300, 255, 255}, {1400, 1500, 1400}, {300, 0, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.length);
    SCOPED_TRACE(c.capacity);
    Bytes value(c.length);
    // Multiplying by 7 gives neighbouring bytes different values and repeats only after 256, so a
    // shifted copy would not match.
    for (size_t i = 0; i < value.size(); ++i) value[i] = static_cast<unsigned char>(i * 7);
    MessageBlock block(2);
    Bytes storage(c.capacity + 1u, 0xEE);
    OCTETS octets{0, c.capacity, storage.data()};
    // Replaces the entry's own buffer with one of exactly the capacity under test, followed by a
    // marker byte.
    block.var(0).octets = &octets;
    ASSERT_EQ(DecodeMsg(block, Answer({Varbind(SysDescrName(), Tlv(0x04, value)),
                                       Varbind(SysDescrName(), Tlv(0x02, {0x07}))})),
              0);
    EXPECT_EQ(octets.length, c.kept);
    EXPECT_EQ(Bytes(storage.begin(), storage.begin() + c.kept), Bytes(value.begin(), value.begin() + c.kept));
    EXPECT_EQ(storage[c.kept], 0xEE);
    // The second varbind is found even when the first value was cut, so its full length was
    // consumed.
    EXPECT_EQ(block.var(1).intValue, 7);
  }
}

TEST(DecodeMessage, TheCountHeldOnEntryBoundsTheVarbinds) {
  const Bytes two = Answer({Varbind(SysDescrName(), Tlv(0x02, {0x01})), Varbind(SysDescrName(), Tlv(0x02, {0x02}))});
  MessageBlock block(2);
  // The count works both ways: on entry the number of entries that may be filled, on return the
  // number decoded.
  block.msg()->count = 1;
  EXPECT_EQ(DecodeMsg(block, two), 5);
  EXPECT_EQ(block.msg()->count, 1u);
  EXPECT_EQ(block.var(0).intValue, 1);
  EXPECT_EQ(block.var(1).intValue, 0);  // the second entry is not reached

  // Set again before the next call, because the call before left its own result there and that
  // would be taken as the room available.
  block.msg()->count = 2;
  EXPECT_EQ(DecodeMsg(block, two), 0);
  EXPECT_EQ(block.msg()->count, 2u);
  EXPECT_EQ(block.var(1).intValue, 2);
}

TEST(DecodeMessage, AfterAFailureTheCountTellsHowManyWereDecoded) {
  // An entry counts once both its name and its value are decoded: a bad value in the third varbind
  // leaves 2, a bad name in the second leaves 1. When the header already fails, the 4 given on
  // entry becomes 0.
  const struct {
    const char *name;
    Bytes answer;
    uint32_t count;
  } cases[] = {
      {"third value malformed", Answer({Varbind(SysDescrName(), Tlv(0x02, {0x01})),
                                        Varbind(SysDescrName(), Tlv(0x02, {0x02})),
                                        Varbind(SysDescrName(), Tlv(0x02, {}))}),
       2},
      {"second name unended", Answer({Varbind(SysDescrName(), Hex("05 00")), Varbind(Hex("81"), Hex("05 00"))}),
       1},
      {"header unreadable", Hex("31 00"), 0},
      {"empty", {}, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    MessageBlock block(4);
    EXPECT_EQ(DecodeMsg(block, c.answer), 5);
    EXPECT_EQ(block.msg()->count, c.count);
  }
}

TEST(DecodeMessage, TheNameLengthIsNotComparedWithTheVarbind) {
  MessageBlock block(1);
  // DecodeResponse refuses these very bytes, where the name's length equals the varbind's. The two
  // decoders differ here on purpose of their tests, so a check shared between them would break
  // one.
  EXPECT_EQ(DecodeMsg(block, Answer({Hex("30 04 06 04 2B 06 01 02 05 00")})), 0);
  EXPECT_EQ(Arcs(block.var(0).oid), (std::vector<uint32_t>{1, 3, 6, 1, 2}));
  EXPECT_EQ(block.var(0).type, 0x05);
}

TEST(DecodeMessage, ValuesWithoutTheirBufferAndCommunityCut) {
  // Two entries, and room for 3 community characters, so "community" is cut to "com" without an
  // error.
  MessageBlock block(2, 3);
  // Octets without a buffer are refused, unlike octets too long for one. The first entry keeps its
  // value, and the count of 1 says so.
  block.var(1).octets = nullptr;
  const Bytes answer = Answer({Varbind(SysDescrName(), Tlv(0x04, Text("ok"))), Varbind(SysDescrName(), Tlv(0x04, Text("x")))},
                              "community");
  EXPECT_EQ(DecodeMsg(block, answer), 5);
  EXPECT_EQ(block.Community(), "com");
  EXPECT_EQ(block.msg()->count, 1u);
  EXPECT_EQ(OctetBytes(block.var(0).octets), Text("ok"));
}

// Reads the id from the raw bytes with neither a handle nor a record.
int RequestId(const Bytes &bytes, int32_t *id) {
  Received in(bytes);
  OIDDecode dec;
  return dec.ReadRequestId(in.begin(), in.size(), id);
}

TEST(ReadRequestId, ReadsTheSignedRequestIdFromTheHeader) {
  // Outer lengths are not compared with the input, so 30 00 passes. The version is stepped over by
  // its length, which is why seven bytes are accepted there while six are refused for the
  // request-id, whose value is really read.
  const struct {
    const char *name;
    Bytes bytes;
    int result;
    int32_t id;
  } cases[] = {
      {"the 35-byte get", Hex("30 21 02 01 00 04 00 A0 1A 02 02 00 C9 02 01 00 02 01 00 30 0E 30 0C 06 08 2B 06 01 "
                              "02 01 01 01 00 05 00"),
       0, 201},
      {"negative", Hex("30 0B 02 01 00 04 01 70 A2 03 02 01 FF"), 0, -1},
      {"four bytes", Hex("30 0E 02 01 00 04 00 A2 06 02 04 80 00 00 00"), 0, INT32_MIN},
      {"nothing after the request-id is needed", Hex("30 00 02 01 00 04 00 A2 00 02 02 01 00"), 0, 256},
      // The version and the community are skipped, not read.
      {"empty version", Hex("30 00 02 00 04 00 A2 00 02 01 07"), 0, 7},
      {"seven-byte version", Hex("30 00 02 07 01 02 03 04 05 06 07 04 00 A2 00 02 01 07"), 0, 7},
      {"any pdu tag", Hex("30 00 02 01 00 04 00 45 00 02 01 07"), 0, 7},
      {"pdu tag high form", Hex("30 00 02 01 00 04 00 BF 00 02 01 07"), 5, 0},
      {"message tag", Hex("31 00 02 01 00 04 00 A2 00 02 01 07"), 5, 0},
      {"version tag", Hex("30 00 03 01 00 04 00 A2 00 02 01 07"), 5, 0},
      {"community tag", Hex("30 00 02 01 00 05 00 A2 00 02 01 07"), 5, 0},
      {"request-id tag", Hex("30 00 02 01 00 04 00 A2 00 04 01 07"), 5, 0},
      {"request-id of six bytes", Hex("30 00 02 01 00 04 00 A2 00 02 06 00 00 00 00 00 07"), 5, 0},
      {"community past the end", Hex("30 00 02 01 00 04 09 70 75 62"), 5, 0},
      {"pdu length indefinite", Hex("30 00 02 01 00 04 00 A2 80 02 01 07"), 5, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    int32_t id = 0;
    EXPECT_EQ(RequestId(c.bytes, &id), c.result);
    // After a refusal the caller's variable keeps the 0 it was given.
    EXPECT_EQ(id, c.id);
  }
}

TEST(ReadRequestId, EveryCutBeforeTheEndOfTheRequestIdIsRefused) {
  // The bytes end with the request-id itself, although the message length declares 44 bytes and 21
  // are present.
  const Bytes header = Hex("30 2C 02 01 00 04 06 70 75 62 6C 69 63 A2 1F 02 04 12 34 56 78");
  for (size_t n = 0; n < header.size(); ++n) {
    SCOPED_TRACE(n);
    int32_t id = 0;
    EXPECT_EQ(RequestId(Bytes(header.begin(), header.begin() + n), &id), 5);
    EXPECT_EQ(id, 0);
  }
  int32_t id = 0;
  // The complete header succeeds, so the refusals above are due to the missing bytes alone.
  EXPECT_EQ(RequestId(header, &id), 0);
  EXPECT_EQ(id, 0x12345678);
}

}  // namespace
