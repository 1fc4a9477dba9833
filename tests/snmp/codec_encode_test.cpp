#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "codec_fixture.h"
#include "snmp/oid_decode.h"
#include "snmp/oid_encode.h"

using tarnwick::test::Bytes;
using tarnwick::test::Hex;
using tarnwick::test::MakeHandle;
using tarnwick::test::MessageBlock;
using tarnwick::test::Record;
using tarnwick::test::TextRecord;
using tarnwick::test::ToHex;
using tarnwick::OIDEncode;

namespace {

using Writer = std::function<int(OIDEncode &, unsigned char *&, const unsigned char *)>;

// Runs one writer into a roomy buffer and returns what it wrote.
Bytes Written(const Writer &write, int *result = nullptr) {
  // Must stay larger than the longest element a test writes through it, which is the 300-byte OID
  // with its four header bytes.
  unsigned char buffer[2048];
  unsigned char *cursor = buffer;
  OIDEncode enc;
  int rc = write(enc, cursor, buffer + sizeof buffer);
  if (result) *result = rc;
  // The writer moves the cursor by reference, so its distance from the start is the output size. A
  // writer that refuses and leaves the cursor alone yields an empty result.
  return Bytes(buffer, cursor);
}

// The returned OID_ARCS points into the vector's storage and owns nothing, so the vector must
// outlive it and must not be resized meanwhile. Count and capacity are both set to the vector's
// size.
OID_ARCS ArcsOf(std::vector<uint32_t> &arcs) {
  return OID_ARCS{static_cast<uint16_t>(arcs.size()), static_cast<uint16_t>(arcs.size()), arcs.data()};
}

struct IntegerCase {
  int32_t value;
  unsigned char tag;
  const char *bytes;
};

// BER integers are two's complement, so the top bit of the first content byte is the sign. 128 is
// 0x80 and needs a leading 00 to stay positive, while -128 fits in the single byte 80 and -129
// needs FF 7F. WriteInteger, PutInteger and WriteIntegerRef must agree on every row.
TEST(Writers, IntegerTakesTheFewestBytesThatKeepTheSign) {
  const IntegerCase cases[] = {
      {0, 0x02, "02 01 00"},
      {-1, 0x02, "02 01 FF"},
      {127, 0x02, "02 01 7F"},
      {-128, 0x02, "02 01 80"},
      {128, 0x02, "02 02 00 80"},
      {-129, 0x02, "02 02 FF 7F"},
      {201, 0x02, "02 02 00 C9"},
      {32767, 0x02, "02 02 7F FF"},
      {-32768, 0x02, "02 02 80 00"},
      {32768, 0x02, "02 03 00 80 00"},
      {-32769, 0x02, "02 03 FF 7F FF"},
      {8388607, 0x02, "02 03 7F FF FF"},
      {-8388608, 0x02, "02 03 80 00 00"},
      {8388608, 0x02, "02 04 00 80 00 00"},
      {INT32_MAX, 0x02, "02 04 7F FF FF FF"},
      {INT32_MIN, 0x02, "02 04 80 00 00 00"},
      // Counter32 2^31 is held as a negative number and goes out without a
      // leading zero byte.
      {INT32_MIN, 0x41, "41 04 80 00 00 00"},
      {65535, 0x42, "42 03 00 FF FF"},
      {100, 0x43, "43 01 64"},
  };
  for (const IntegerCase &c : cases) {
    SCOPED_TRACE(c.bytes);
    int rc = -1;
    EXPECT_EQ(ToHex(Written([&](OIDEncode &e, unsigned char *&p, const unsigned char *end) {
                return e.WriteInteger(p, end, c.value, c.tag);
              }, &rc)),
              c.bytes);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(ToHex(Written([&](OIDEncode &e, unsigned char *&p, const unsigned char *end) {
                return e.PutInteger(p, end, c.value, c.tag);
              })),
              c.bytes);
    EXPECT_EQ(ToHex(Written([&](OIDEncode &e, unsigned char *&p, const unsigned char *end) {
                return e.WriteIntegerRef(p, end, &c.value, c.tag);
              })),
              c.bytes);
  }
}

// Lengths up to 0x7F take one byte. From 0x80 a prefix of 81 or 82 tells how many length bytes
// follow, high byte first: 300 is 0x012C and becomes 82 01 2C. The rows sit on both sides of each
// change of form.
TEST(Writers, LengthUsesTheShortestDefiniteForm) {
  const std::pair<uint16_t, const char *> cases[] = {
      {0, "00"}, {1, "01"}, {0x7F, "7F"}, {0x80, "81 80"}, {0xFF, "81 FF"},
      {0x100, "82 01 00"}, {300, "82 01 2C"}, {0xFFFF, "82 FF FF"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.second);
    EXPECT_EQ(ToHex(Written([&](OIDEncode &e, unsigned char *&p, const unsigned char *end) {
                return e.WriteLength(p, end, c.first);
              })),
              c.second);
  }
}

struct OidCase {
  std::vector<uint32_t> arcs;
  const char *bytes;
};

TEST(Writers, OidEncodesTheFirstTwoArcsAsOneSubidentifierAndTheRestInBase128) {
  const OidCase cases[] = {
      {{1, 3}, "06 01 2B"},
      {{0, 0}, "06 01 00"},
      {{0, 39}, "06 01 27"},
      {{1, 0}, "06 01 28"},
      {{2, 0}, "06 01 50"},
      {{2, 47}, "06 01 7F"},
      // From 128 on the first subidentifier takes several bytes, as any arc.
      {{2, 48}, "06 02 81 00"},
      {{2, 100}, "06 02 81 34"},
      {{2, 100, 3}, "06 03 81 34 03"},
      {{2, 16304}, "06 03 81 80 00"},
      // 2^32 - 1 + 80 needs more than 32 bits.
      {{2, 4294967295u}, "06 05 90 80 80 80 4F"},
      {{1, 3, 6, 1, 2, 1, 1, 1, 0}, "06 08 2B 06 01 02 01 01 01 00"},
      {{1, 3, 127}, "06 02 2B 7F"},
      {{1, 3, 128, 16383, 16384, 2097151}, "06 0B 2B 81 00 FF 7F 81 80 00 FF FF 7F"},
      // Four arcs whose OR is exactly 0x80: one of them needs two bytes.
      {{1, 3, 6, 1, 4, 1, 128, 0, 0, 0}, "06 0A 2B 06 01 04 01 81 00 00 00 00"},
      {{1, 3, 2097152}, "06 05 2B 81 80 80 00"},
      {{1, 3, 268435455}, "06 05 2B FF FF FF 7F"},
      {{1, 3, 268435456}, "06 06 2B 81 80 80 80 00"},
      {{1, 3, 4294967295u}, "06 06 2B 8F FF FF FF 7F"},
      // First arcs outside X.690's range go out as 40 x arc 0 + arc 1 all the
      // same, in as many bytes as that takes.
      {{1, 40}, "06 01 50"},
      {{6, 30}, "06 02 82 0E"},
      {{4294967295u, 4294967295u}, "06 06 85 8F FF FF FF 57"},
  };
  for (OidCase c : cases) {
    SCOPED_TRACE(c.bytes);
    OID_ARCS oid = ArcsOf(c.arcs);
    int rc = -1;
    EXPECT_EQ(ToHex(Written([&](OIDEncode &e, unsigned char *&p, const unsigned char *end) {
                return e.WriteOid(p, end, &oid);
              }, &rc)),
              c.bytes);
    EXPECT_EQ(rc, 0);
  }
}

TEST(Writers, OidContentsOf127And128And300BytesFollowTheirLengthField) {
  const struct {
    uint32_t arc0, arc1;  // the first subidentifier
    size_t firstSize;     // its bytes
    uint32_t arc;         // every further arc
    size_t arcSize;
    size_t arcs;          // how many further arcs
    const char *header;
  } cases[] = {
      {1, 3, 1, 5, 1, 126, "06 7F"},
      {1, 3, 1, 5, 1, 127, "06 81 80"},
      {1, 3, 1, 5, 1, 299, "06 82 01 2C"},
      {2, 100, 2, 5, 1, 125, "06 7F"},
      {2, 100, 2, 5, 1, 126, "06 81 80"},
      // 27 arcs whose contents pass 127 bytes only through a first
      // subidentifier of six bytes.
      {4294967295u, 4294967295u, 6, 4294967295u, 5, 25, "06 81 83"},
      {4294967295u, 4294967295u, 6, 4294967295u, 5, 24, "06 7E"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.header);
    std::vector<uint32_t> arcs{c.arc0, c.arc1};
    arcs.resize(c.arcs + 2, c.arc);
    OID_ARCS oid = ArcsOf(arcs);
    Bytes out = Written([&](OIDEncode &e, unsigned char *&p, const unsigned char *end) {
      return e.WriteOid(p, end, &oid);
    });
    Bytes header = Hex(c.header);
    ASSERT_EQ(out.size(), header.size() + c.firstSize + c.arcs * c.arcSize);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + header.size()), header);
    // The last byte of every subidentifier has bit 7 clear, every other one set.
    size_t subidentifiers = 0;
    for (size_t i = header.size(); i < out.size(); ++i) subidentifiers += (out[i] & 0x80) == 0;
    EXPECT_EQ(subidentifiers, c.arcs + 1);
    EXPECT_EQ(out.back() & 0x80, 0);
  }
}

TEST(Writers, OidOfFewerThanTwoArcsOrWithoutBufferWritesNothing) {
  std::vector<uint32_t> one{1};
  std::vector<uint32_t> none;
  OID_ARCS oneArc = ArcsOf(one);
  OID_ARCS noArcs = ArcsOf(none);
  // The casts give the braced list a single element type. A bare nullptr next to the addresses
  // would not let the compiler deduce one.
  for (const OID_ARCS *oid : {static_cast<const OID_ARCS *>(nullptr), static_cast<const OID_ARCS *>(&noArcs),
                              static_cast<const OID_ARCS *>(&oneArc)}) {
    int rc = 0;
    EXPECT_TRUE(Written([&](OIDEncode &e, unsigned char *&p, const unsigned char *end) {
                  return e.WriteOid(p, end, oid);
                }, &rc).empty());
    EXPECT_EQ(rc, 5);
  }
}

TEST(Writers, OctetsNullAndByte) {
  unsigned char abc[] = {'a', 'b', 'c'};
  unsigned char ip[] = {0xC0, 0xA8, 0x00, 0x01};
  OCTETS text{3, 255, abc};
  OCTETS address{4, 255, ip};
  // A length of zero with a null data pointer is a valid empty string and goes out as 04 00. Only
  // a null OCTETS pointer is refused.
  OCTETS empty{0, 0, nullptr};
  Bytes long200(200, 0x11);
  OCTETS longer{200, 255, long200.data()};
  // The lambdas capture the OCTETS above by reference, so those objects have to outlive this
  // table.
  struct {
    Writer write;
    int result;
    const char *bytes;
  } cases[] = {
      {[&](OIDEncode &e, unsigned char *&p, const unsigned char *end) { return e.WriteOctets(p, end, &text, 0x04); },
       0, "04 03 61 62 63"},
      {[&](OIDEncode &e, unsigned char *&p, const unsigned char *end) { return e.WriteOctets(p, end, &address, 0x40); },
       0, "40 04 C0 A8 00 01"},
      {[&](OIDEncode &e, unsigned char *&p, const unsigned char *end) { return e.WriteOctets(p, end, &empty, 0x04); },
       0, "04 00"},
      {[&](OIDEncode &e, unsigned char *&p, const unsigned char *end) { return e.WriteOctets(p, end, nullptr, 0x04); },
       5, ""},
      {[&](OIDEncode &e, unsigned char *&p, const unsigned char *end) { return e.WriteNull(p, end); }, 0, "05 00"},
      {[&](OIDEncode &e, unsigned char *&p, const unsigned char *end) { return e.WriteByte(p, end, 0xA3); }, 0, "A3"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.bytes);
    int rc = -1;
    EXPECT_EQ(ToHex(Written(c.write, &rc)), c.bytes);
    EXPECT_EQ(rc, c.result);
  }
  Bytes out = Written([&](OIDEncode &e, unsigned char *&p, const unsigned char *end) {
    return e.WriteOctets(p, end, &longer, 0x04);
  });
  // 200 is 0xC8, past the one-byte form, so the header is 04 81 C8 and the total is 3 + 200 bytes.
  ASSERT_EQ(out.size(), 203u);
  EXPECT_EQ(ToHex(Bytes(out.begin(), out.begin() + 4)), "04 81 C8 11");
}

// Every writer refuses to store past the end of its area: one byte short it
// writes nothing and leaves the cursor; with exactly enough room it fills it.
TEST(Writers, NeverWritePastTheEnd) {
  unsigned char abc[] = {'a', 'b', 'c'};
  OCTETS text{3, 255, abc};
  std::vector<uint32_t> arcs{1, 3, 6, 1, 4, 1, 70000};
  OID_ARCS oid = ArcsOf(arcs);
  std::vector<uint32_t> wideArcs{2, 100, 3};
  OID_ARCS wideFirst = ArcsOf(wideArcs);
  const int32_t big = 100000;
  struct {
    const char *name;
    Writer write;
    size_t size;
  } cases[] = {
      {"byte", [](OIDEncode &e, unsigned char *&p, const unsigned char *end) { return e.WriteByte(p, end, 1); }, 1},
      {"length 81", [](OIDEncode &e, unsigned char *&p, const unsigned char *end) { return e.WriteLength(p, end, 200); }, 2},
      {"length 82", [](OIDEncode &e, unsigned char *&p, const unsigned char *end) { return e.WriteLength(p, end, 300); }, 3},
      {"integer", [](OIDEncode &e, unsigned char *&p, const unsigned char *end) { return e.WriteInteger(p, end, -129, 2); }, 4},
      {"put", [](OIDEncode &e, unsigned char *&p, const unsigned char *end) { return e.PutInteger(p, end, INT32_MIN, 0x41); }, 6},
      {"ref", [&](OIDEncode &e, unsigned char *&p, const unsigned char *end) { return e.WriteIntegerRef(p, end, &big, 2); }, 5},
      {"null", [](OIDEncode &e, unsigned char *&p, const unsigned char *end) { return e.WriteNull(p, end); }, 2},
      {"octets", [&](OIDEncode &e, unsigned char *&p, const unsigned char *end) { return e.WriteOctets(p, end, &text, 4); }, 5},
      {"oid", [&](OIDEncode &e, unsigned char *&p, const unsigned char *end) { return e.WriteOid(p, end, &oid); }, 10},
      {"oid under 2.100", [&](OIDEncode &e, unsigned char *&p, const unsigned char *end) {
         return e.WriteOid(p, end, &wideFirst);
       }, 5},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Bytes area(c.size + 1, 0xEE);
    unsigned char *cursor = area.data();
    OIDEncode enc;
    EXPECT_EQ(c.write(enc, cursor, area.data() + c.size - 1), 5);
    EXPECT_EQ(cursor, area.data());
    EXPECT_EQ(area, Bytes(c.size + 1, 0xEE));
    EXPECT_EQ(c.write(enc, cursor, area.data() + c.size), 0);
    EXPECT_EQ(cursor, area.data() + c.size);
    EXPECT_EQ(area[c.size], 0xEE);
  }
}

// Encodes a handle's request; the length out holds a marker unless written.
Bytes EncodeHandle(SNMP *h, int *result, uint16_t *lengthOut = nullptr) {
  // EncodeRequest receives no size, so the array must have the full kMessageBufferSize.
  unsigned char out[tarnwick::kMessageBufferSize];
  uint16_t length = 0xBEEF;
  OIDEncode enc;
  *result = enc.EncodeRequest(h, out, &length);
  // Copied out on failure too, so that a caller can see whether the marker survived.
  if (lengthOut) *lengthOut = length;
  return *result == 0 ? Bytes(out, out + length) : Bytes{};
}

// The lengths nest: the varbind holds 10 name bytes and 2 null bytes (0C), the list 14 (0E), the
// PDU 4 + 3 + 3 + 2 + 14 = 26 (1A), and the message 3 + 2 + 2 + 26 = 33 (21). Request-id 201 is C9
// and takes a leading 00 to stay positive.
TEST(EncodeRequest, GetOfOneNullItemIsThe35ByteMessage) {
  auto h = MakeHandle(0, {Record("1.3.6.1.2.1.1.1.0", SNMP_TYPE_NULL)}, "");
  int rc = -1;
  uint16_t length = 0;
  Bytes out = EncodeHandle(h.get(), &rc, &length);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(length, 35);
  EXPECT_EQ(ToHex(out), "30 21 02 01 00 04 00 A0 1A 02 02 00 C9 02 01 00 02 01 00 30 0E 30 0C 06 08 2B 06 01 02 01 "
                        "01 01 00 05 00");
  // encodedLength counts the varbind's contents without its own tag and length bytes.
  EXPECT_EQ(h->items[0]->encodedLength, 12);
}

// An empty varbind list is still sent, as 30 00.
TEST(EncodeRequest, GetNextWithoutItemsIsThe21ByteMessage) {
  auto h = MakeHandle(1, {}, "");
  int rc = -1;
  EXPECT_EQ(ToHex(EncodeHandle(h.get(), &rc)), "30 13 02 01 00 04 00 A1 0C 02 02 00 C9 02 01 00 02 01 00 30 00");
  EXPECT_EQ(rc, 0);
}

// The two communities differ in length as well as text, so a wrong choice also shows in the
// message length: 19 + 3 = 0x16 for "pub" and 19 + 4 = 0x17 for "priv".
TEST(EncodeRequest, SetSendsTheWriteCommunityOthersTheReadCommunity) {
  const struct {
    int operation;
    const char *prefix;  // through the PDU tag
  } cases[] = {
      {0, "30 16 02 01 00 04 03 70 75 62 A0"},
      {1, "30 16 02 01 00 04 03 70 75 62 A1"},
      {3, "30 17 02 01 00 04 04 70 72 69 76 A3"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.operation);
    auto h = MakeHandle(c.operation, {}, "pub", "priv");
    int rc = -1;
    std::string text = ToHex(EncodeHandle(h.get(), &rc));
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(text.substr(0, std::string(c.prefix).size()), c.prefix);
  }
}

// The message length stays 0x13 although the fields change: -2 needs one byte fewer than 201, and
// status 300 needs one more than 0.
TEST(EncodeRequest, HeaderCarriesVersionRequestIdAndStatusAsSet) {
  auto h = MakeHandle(0, {}, "");
  h->version = 1;
  h->requestId = -2;
  h->errorStatus = 300;
  h->errorIndex = 4;
  int rc = -1;
  EXPECT_EQ(ToHex(EncodeHandle(h.get(), &rc)), "30 13 02 01 01 04 00 A0 0C 02 01 FE 02 02 01 2C 02 01 04 30 00");
}

struct ValueCase {
  const char *name;
  // For an integer type the record's length field carries the value itself, as with the -5 of the
  // first case. For octets, addresses and OID text it is the byte count.
  OID_VALUE record;
  int32_t requestInteger;  // set on the item after it is built when not 0
  const char *varbind;     // the varbind element, or "" when not encodable
};

TEST(EncodeRequest, EachValueTypeGoesOutByItsClass) {
  const unsigned char ip[] = {10, 0, 0, 1};
  const ValueCase cases[] = {
      {"integer", Record("1.3.6", SNMP_TYPE_INTEGER, -5), 0, "30 07 06 02 2B 06 02 01 FB"},
      {"counter 2^31", Record("1.3.6", SNMP_TYPE_COUNTER32, INT32_MIN), 0, "30 0A 06 02 2B 06 41 04 80 00 00 00"},
      {"gauge", Record("1.3.6", SNMP_TYPE_GAUGE32), 70000, "30 09 06 02 2B 06 42 03 01 11 70"},
      {"timeticks", Record("1.3.6", SNMP_TYPE_TIMETICKS), 0, "30 07 06 02 2B 06 43 01 00"},
      // Gauge32 and TimeTicks take their number from the record's length.
      {"gauge from the record", Record("1.3.6", SNMP_TYPE_GAUGE32, 555), 0, "30 08 06 02 2B 06 42 02 02 2B"},
      {"timeticks from the record", Record("1.3.6", SNMP_TYPE_TIMETICKS, 555), 0, "30 08 06 02 2B 06 43 02 02 2B"},
      {"name and value under 2.100", TextRecord("2.100.3", SNMP_TYPE_OID, "2.100.4"), 0,
       "30 0A 06 03 81 34 03 06 03 81 34 04"},
      {"boolean tag", Record("1.3.6", SNMP_TYPE_BOOLEAN), 1, "30 07 06 02 2B 06 01 01 01"},
      {"octets", TextRecord("1.3.6", SNMP_TYPE_OCTETS, "ab"), 0, "30 08 06 02 2B 06 04 02 61 62"},
      {"empty octets", TextRecord("1.3.6", SNMP_TYPE_OCTETS, ""), 0, "30 06 06 02 2B 06 04 00"},
      {"ipaddress", Record("1.3.6", SNMP_TYPE_IPADDRESS, 4, ip, 4), 0, "30 0A 06 02 2B 06 40 04 0A 00 00 01"},
      {"oid", TextRecord("1.3.6", SNMP_TYPE_OID, "1.3.6.1.4.1.200"), 0, "30 0D 06 02 2B 06 06 07 2B 06 01 04 01 81 48"},
      {"null", Record("1.3.6", SNMP_TYPE_NULL), 0, "30 06 06 02 2B 06 05 00"},
      // Types outside every class send the name alone.
      {"hex text unconverted", TextRecord("1.3.6", SNMP_TYPE_HEX, "0a"), 0, "30 04 06 02 2B 06"},
      {"type 3", Record("1.3.6", 3), 0, "30 04 06 02 2B 06"},
      // Opaque owns no request octets.
      {"opaque", Record("1.3.6", SNMP_TYPE_OPAQUE), 0, ""},
      // Names of fewer than two arcs cannot be encoded.
      {"one-arc name", Record("1", SNMP_TYPE_NULL), 0, ""},
      {"empty name", Record("", SNMP_TYPE_NULL), 0, ""},
      {"oid value of one arc", TextRecord("1.3.6", SNMP_TYPE_OID, "1"), 0, ""},
  };
  for (const ValueCase &c : cases) {
    SCOPED_TRACE(c.name);
    auto h = MakeHandle(3, {c.record}, "", "");
    if (c.requestInteger) h->items[0]->requestInteger = c.requestInteger;
    int rc = -1;
    uint16_t length = 0;
    Bytes out = EncodeHandle(h.get(), &rc, &length);
    if (*c.varbind == '\0') {
      EXPECT_EQ(rc, 5);
      EXPECT_EQ(length, 0xBEEF);
      continue;
    }
    ASSERT_EQ(rc, 0);
    Bytes varbind = Hex(c.varbind);
    ASSERT_GE(out.size(), varbind.size());
    EXPECT_EQ(ToHex(Bytes(out.end() - varbind.size(), out.end())), c.varbind);
    // The header's three lengths cover exactly what follows them.
    EXPECT_EQ(out[1] + 2u, out.size());
    EXPECT_EQ(h->items[0]->encodedLength, varbind[1]);
  }
}

// The handle owns two items throughout and only itemCount changes. A count of 1 sends the first
// item alone, while a count above the items present or below zero is refused.
TEST(EncodeRequest, CountDecidesHowManyItemsAreSent) {
  auto h = MakeHandle(0, {Record("1.3.1", SNMP_TYPE_NULL), Record("1.3.2", SNMP_TYPE_NULL)}, "");
  int rc = -1;
  h->itemCount = 1;
  EXPECT_EQ(ToHex(EncodeHandle(h.get(), &rc)),
            "30 1B 02 01 00 04 00 A0 14 02 02 00 C9 02 01 00 02 01 00 30 08 30 06 06 02 2B 01 05 00");
  h->itemCount = 3;
  EncodeHandle(h.get(), &rc);
  EXPECT_EQ(rc, 5);
  h->itemCount = -1;
  EncodeHandle(h.get(), &rc);
  EXPECT_EQ(rc, 5);
}

// A varbind here takes 267 bytes: 10 for the name, 253 for the value element and 4 for its own
// header. Five of them with the remaining fields make 1369 bytes. A sixth would bring 1636, more
// than the buffer's 1536.
TEST(EncodeRequest, ARequestLargerThanTheBufferIsNotEncoded) {
  const std::string value(250, 'x');
  std::vector<OID_VALUE> records;
  // Five values of 250 bytes still fit; six do not.
  for (int i = 0; i < 6; ++i) records.push_back(TextRecord("1.3.6.1.2.1.1.4.0", SNMP_TYPE_OCTETS, value));
  auto h = MakeHandle(3, records, "public", "private");
  int rc = -1;
  uint16_t length = 0;
  h->itemCount = 5;
  EncodeHandle(h.get(), &rc, &length);
  EXPECT_EQ(rc, 0);
  EXPECT_GT(length, 1300);
  h->itemCount = 6;
  EncodeHandle(h.get(), &rc, &length);
  EXPECT_EQ(rc, 5);
  EXPECT_EQ(length, 0xBEEF);
}

TEST(EncodeMessage, MatchesTheHandleFormAndSendsItsCommunityWhateverThePdu) {
  MessageBlock block(1);
  SNMP_MSG *msg = block.msg();
  // Set by hand to the id MakeHandle gives its handles, so that the bytes can match those of the
  // handle form.
  msg->requestId = 201;
  block.SetName(0, {1, 3, 6, 1, 2, 1, 1, 1, 0});
  unsigned char out[tarnwick::kMessageBufferSize];
  uint16_t length = 0;
  OIDEncode enc;
  ASSERT_EQ(enc.EncodeMessage(msg, out, &length), 0);
  EXPECT_EQ(ToHex(out, length), "30 21 02 01 00 04 00 A0 1A 02 02 00 C9 02 01 00 02 01 00 30 0E 30 0C 06 08 2B 06 01 "
                                "02 01 01 01 00 05 00");
  EXPECT_EQ(block.var(0).encodedLength, 12);

  block.SetCommunity("ab");
  msg->pduType = 0x103;  // only the low byte reaches the tag
  // The block still has its entry, but a count of 0 leaves it out and an empty list is sent.
  msg->count = 0;
  ASSERT_EQ(enc.EncodeMessage(msg, out, &length), 0);
  EXPECT_EQ(ToHex(out, length), "30 15 02 01 00 04 02 61 62 A3 0C 02 02 00 C9 02 01 00 02 01 00 30 00");
}

// Each entry gets its own last arc, so the expected text fixes the order as well as the values.
// The type outside the value classes sends its name alone, and the opaque entry goes out here
// because it has octets.
TEST(EncodeMessage, ValuesOfEachClass) {
  MessageBlock block(5);
  SNMP_MSG *msg = block.msg();
  msg->requestId = 1;
  for (size_t i = 0; i < 5; ++i) block.SetName(i, {1, 3, static_cast<uint32_t>(i)});
  block.var(0).type = SNMP_TYPE_COUNTER32;
  block.var(0).intValue = INT32_MIN;
  block.var(1).type = SNMP_TYPE_IPADDRESS;
  block.SetOctets(1, {192, 168, 0, 1});
  block.var(2).type = SNMP_TYPE_OID;
  block.SetOidValue(2, {1, 3, 128});
  block.var(3).type = SNMP_TYPE_HEX;
  block.var(4).type = SNMP_TYPE_OPAQUE;
  block.SetOctets(4, {0x9F});
  unsigned char out[tarnwick::kMessageBufferSize];
  uint16_t length = 0;
  OIDEncode enc;
  ASSERT_EQ(enc.EncodeMessage(msg, out, &length), 0);
  std::string text = ToHex(out, length);
  EXPECT_NE(text.find("30 0A 06 02 2B 00 41 04 80 00 00 00 "
                      "30 0A 06 02 2B 01 40 04 C0 A8 00 01 "
                      "30 09 06 02 2B 02 06 03 2B 81 00 "
                      "30 04 06 02 2B 03 "
                      "30 07 06 02 2B 04 44 01 9F"),
            std::string::npos)
      << text;

  // One entry without its octets refuses the message, even though the four before it can be
  // encoded.
  block.var(4).octets = nullptr;
  length = 0xBEEF;
  EXPECT_EQ(enc.EncodeMessage(msg, out, &length), 5);
  EXPECT_EQ(length, 0xBEEF);
}

// One octet value of n bytes and 40 bytes of header, name and lengths (every
// length field taking three bytes from n = 256 on).
TEST(EncodeMessage, FillsTheBufferToTheLastByteAndNoFurther) {
  // The 40 bytes are 15 for version, empty community and the three PDU integers, 16 for four
  // headers of 4 bytes, 5 for the name and 4 for the value's header. The largest value that fits
  // is therefore 1536 - 40 = 1496 bytes, and the range runs past it on purpose.
  for (size_t n = 1300; n <= 1540; ++n) {
    SCOPED_TRACE(n);
    MessageBlock block(1);
    Bytes value(n, 0x5A);
    OCTETS big{static_cast<uint16_t>(value.size()), static_cast<uint16_t>(value.size()), value.data()};
    block.msg()->requestId = 201;
    block.SetName(0, {1, 3, 6, 1});
    block.var(0).type = SNMP_TYPE_OCTETS;
    // Replaces the block's own octet buffer, which holds only 255 bytes. The block does not own
    // this one, so it must stay alive until the encode is done.
    block.var(0).octets = &big;
    // The 16 bytes behind the buffer keep their filler unless the encoder writes past its end.
    Bytes out(tarnwick::kMessageBufferSize + 16, 0xEE);
    uint16_t length = 0xBEEF;
    OIDEncode enc;
    const int rc = enc.EncodeMessage(block.msg(), out.data(), &length);
    EXPECT_EQ(rc, 40 + n <= 1536 ? 0 : 5);
    EXPECT_EQ(length, rc == 0 ? 40 + n : 0xBEEF);
    EXPECT_EQ(Bytes(out.begin() + tarnwick::kMessageBufferSize, out.end()), Bytes(16, 0xEE));
  }
}

// Lists of k INTEGER varbinds of 15 bytes each, across the list lengths where
// the header's length fields grow: k = 100 is the most that fits.
TEST(EncodeRequest, ListsUpToTheBufferEndDecodeBack) {
  // The list length needs a second byte from k = 9 (135) and a third from k = 18 (270). With the
  // community "public" the message is 33 + 15k bytes once its length fields are at their widest:
  // 1533 for k = 100, and 1548 for k = 101, which is over 1536.
  for (int k = 1; k <= 102; ++k) {
    SCOPED_TRACE(k);
    std::vector<OID_VALUE> records(k, Record("1.3.6.1.2.1.1.1.0", SNMP_TYPE_INTEGER, 5));
    auto h = MakeHandle(0, records);
    int rc = -1;
    uint16_t length = 0;
    Bytes out = EncodeHandle(h.get(), &rc, &length);
    ASSERT_EQ(rc, k <= 100 ? 0 : 5);
    if (rc != 0) continue;
    // The message length covers exactly what follows it.
    tarnwick::OIDDecode dec;
    // Starts behind the tag. ReadLength moves the cursor past the length field, so its offset plus
    // the decoded length must equal the message size.
    const unsigned char *cursor = out.data() + 1;
    uint16_t messageLength = 0;
    ASSERT_EQ(dec.ReadLength(cursor, out.data() + out.size(), &messageLength), 0);
    EXPECT_EQ(static_cast<size_t>(cursor - out.data()) + messageLength, out.size());
    // Built with another name and type than the request, so the integer 5 checked below has to
    // come from the decoded bytes.
    auto answer = MakeHandle(0, std::vector<OID_VALUE>(k, Record("1.3", SNMP_TYPE_NULL)));
    ASSERT_EQ(dec.DecodeResponse(answer.get(), out.data(), length), 0);
    EXPECT_EQ(answer->answerVarbindCount, k);
    EXPECT_EQ(answer->items[k - 1]->answerInteger, 5);
    EXPECT_EQ(h->items[k - 1]->encodedLength, 13);
  }
}

}  // namespace
