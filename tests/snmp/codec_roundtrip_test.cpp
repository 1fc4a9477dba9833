// What the encoder writes, the decoder reads back: every value type, in the
// handle form and in the gmain record form. A request is read as an answer
// because the decoder takes any PDU tag.
#include <gtest/gtest.h>

#include <climits>

#include "codec_fixture.h"
#include "snmp/oid_decode.h"
#include "snmp/oid_encode.h"

using tarnwick::test::Arcs;
using tarnwick::test::Bytes;
using tarnwick::test::MakeHandle;
using tarnwick::test::MessageBlock;
using tarnwick::test::OctetBytes;
using tarnwick::test::Record;
using tarnwick::test::TextRecord;
using tarnwick::OIDDecode;
using tarnwick::OIDEncode;

namespace {

// One row of the table behind the first three tests. The type decides which of the value fields
// counts; the others stay zero or empty.
struct TypeCase {
  const char *name;
  int type;
  int32_t integer;       // integer kinds: the value sent
  // Differs from integer in one row: the counter sent as -1 reads back as 255 in the record form,
  // while the handle form must give -1 again.
  int32_t readBack;      // what the record form reads back for it
  Bytes octets;          // octet kinds
  std::vector<uint32_t> oidValue;  // type 6
};

const unsigned char kIp[] = {192, 168, 0, 1};

// Builds the table anew on each call. Row order matters where a test takes the index into a
// varbind's name, so both sides must use the same order.
std::vector<TypeCase> Cases() {
  Bytes all(255);
  // Runs from 255 down to 1, so no two bytes are alike and a lost or shifted byte shows. 255 bytes
  // also just fill the octet buffer of a MessageBlock entry.
  for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<unsigned char>(255 - i);
  return {
      {"integer -5", SNMP_TYPE_INTEGER, -5, -5, {}, {}},
      {"integer 201", SNMP_TYPE_INTEGER, 201, 201, {}, {}},
      {"integer max", SNMP_TYPE_INTEGER, INT32_MAX, INT32_MAX, {}, {}},
      {"integer min", SNMP_TYPE_INTEGER, INT32_MIN, INT32_MIN, {}, {}},
      {"counter 2^31", SNMP_TYPE_COUNTER32, INT32_MIN, INT32_MIN, {}, {}},
      {"counter 2^32-1", SNMP_TYPE_COUNTER32, -1, 255, {}, {}},
      {"gauge", SNMP_TYPE_GAUGE32, 70000, 70000, {}, {}},
      {"timeticks", SNMP_TYPE_TIMETICKS, 8640000, 8640000, {}, {}},
      {"tag 1", SNMP_TYPE_BOOLEAN, 1, 1, {}, {}},
      {"octets", SNMP_TYPE_OCTETS, 0, 0, {'a', 0, 0xFF, 'z'}, {}},
      {"empty octets", SNMP_TYPE_OCTETS, 0, 0, {}, {}},
      {"255 octets", SNMP_TYPE_OCTETS, 0, 0, all, {}},
      {"ipaddress", SNMP_TYPE_IPADDRESS, 0, 0, Bytes(kIp, kIp + 4), {}},
      {"oid", SNMP_TYPE_OID, 0, 0, {}, {1, 3, 6, 1, 4, 1, 70000, 4294967295u, 0}},
      {"null", SNMP_TYPE_NULL, 0, 0, {}, {}},
  };
}

// Puts a row into the caller's record form: integers and counters travel in length, octets and
// addresses as raw bytes, OIDs as dotted text. The kinds under default carry no value here, so a
// test must set requestInteger on the built item itself.
OID_VALUE RecordFor(const TypeCase &c, const char *oid) {
  switch (c.type) {
    case SNMP_TYPE_INTEGER:
    case SNMP_TYPE_COUNTER32:
      return Record(oid, c.type, c.integer);
    case SNMP_TYPE_OCTETS:
    case SNMP_TYPE_IPADDRESS:
      // For an empty row data() may be null, which Record takes as no value to copy; the length is
      // then 0.
      return Record(oid, c.type, static_cast<int32_t>(c.octets.size()), c.octets.data(), c.octets.size());
    case SNMP_TYPE_OID: {
      std::string text;
      // The dot is chosen before the arc is appended, so the first arc gets none: {1, 3, 6}
      // becomes "1.3.6".
      for (uint32_t arc : c.oidValue) text += (text.empty() ? "" : ".") + std::to_string(arc);
      return TextRecord(oid, c.type, text);
    }
    default:
      return Record(oid, c.type);
  }
}

// Compares the one answer field that belongs to the type. Integer kinds are held against integer,
// not readBack, because this helper serves the handle form only.
void ExpectAnswerMatches(const TypeCase &c, const tarnwick::OID_MESS *answer) {
  EXPECT_EQ(answer->answerType, c.type);
  switch (c.type) {
    case SNMP_TYPE_OCTETS:
    case SNMP_TYPE_IPADDRESS:
      EXPECT_EQ(OctetBytes(answer->answerOctets), c.octets);
      break;
    case SNMP_TYPE_OID:
      EXPECT_EQ(Arcs(answer->answerOidValue), c.oidValue);
      break;
    case SNMP_TYPE_NULL:
      break;
    default:
      EXPECT_EQ(answer->answerInteger, c.integer);
  }
}

TEST(RoundTrip, HandleFormCarriesEveryValueType) {
  for (const TypeCase &c : Cases()) {
    SCOPED_TRACE(c.name);
    // The arcs sit at the edges of the 7-bit groups of an OID: 127 takes one byte, 128 two, 70000
    // three and 4294967295 five.
    const char *name = "1.3.6.1.4.1.70000.4294967295.127.128.0";
    // The two communities differ so that the check on the answer shows which one was sent:
    // operation 3 carries the write community.
    auto request = MakeHandle(3, {RecordFor(c, name)}, "public", "private");
    // The gauge, timeticks and tag-1 kinds take their value from the item.
    request->items[0]->requestInteger = c.integer;
    // Replaces the 201 that MakeHandle set; a negative id also checks that the sign survives.
    request->requestId = -7;
    request->errorStatus = 3;
    request->errorIndex = 1;
    unsigned char out[tarnwick::kMessageBufferSize];
    uint16_t length = 0;
    OIDEncode enc;
    ASSERT_EQ(enc.EncodeRequest(request.get(), out, &length), 0);

    // Community and item name differ from what was sent, so the matches below can only come from
    // the decoded message.
    auto answer = MakeHandle(0, {Record("1.3", SNMP_TYPE_NULL)}, "1234567");
    // A copy of just the bytes written, so that a read past the message leaves the vector instead
    // of landing in the unused rest of out.
    const Bytes received(out, out + length);
    OIDDecode dec;
    ASSERT_EQ(dec.DecodeResponse(answer.get(), received.data(), length), 0);
    EXPECT_EQ(answer->answerPduType, 3);
    EXPECT_EQ(answer->answerRequestId, -7);
    EXPECT_EQ(answer->errorStatus, 3);
    EXPECT_EQ(answer->errorIndex, 1);
    EXPECT_EQ(answer->answerVarbindCount, 1);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(answer->readCommunity.data), answer->readCommunity.length),
              "private");
    EXPECT_EQ(Arcs(answer->items[0]->answerOid), Arcs(request->items[0]->requestOid));
    ExpectAnswerMatches(c, answer->items[0]);
  }
}

TEST(RoundTrip, HandleFormCarriesAllTypesInOneMessage) {
  std::vector<TypeCase> cases = Cases();
  std::vector<OID_VALUE> records;
  for (size_t i = 0; i < cases.size(); ++i)
    records.push_back(RecordFor(cases[i], ("1.3.6.1.2.1." + std::to_string(i + 1) + ".0").c_str()));
  auto request = MakeHandle(3, records, "public", "");
  // Set for every item, which covers the kinds whose record carries no value; integer and counter
  // records gave the same number in length.
  for (size_t i = 0; i < cases.size(); ++i) request->items[i]->requestInteger = cases[i].integer;
  unsigned char out[tarnwick::kMessageBufferSize];
  uint16_t length = 0;
  OIDEncode enc;
  ASSERT_EQ(enc.EncodeRequest(request.get(), out, &length), 0);

  // There is one item per varbind, all asking for the same name: answers are laid into the items
  // by position, not by matching names.
  std::vector<OID_VALUE> gets(cases.size(), Record("1.3", SNMP_TYPE_NULL));
  auto answer = MakeHandle(0, gets);
  OIDDecode dec;
  ASSERT_EQ(dec.DecodeResponse(answer.get(), out, length), 0);
  // Must stop the test on a mismatch, since the loop below takes each item's answer as filled.
  ASSERT_EQ(answer->answerVarbindCount, static_cast<int32_t>(cases.size()));
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(Arcs(answer->items[i]->answerOid), Arcs(request->items[i]->requestOid));
    ExpectAnswerMatches(cases[i], answer->items[i]);
  }
}

TEST(RoundTrip, RecordFormCarriesEveryValueType) {
  std::vector<TypeCase> cases = Cases();
  MessageBlock request(cases.size(), 16);
  SNMP_MSG *msg = request.msg();
  msg->version = 0;
  request.SetCommunity("public");
  msg->pduType = 1;
  msg->requestId = 123456;
  msg->errorStatus = 0;
  msg->errorIndex = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    SNMP_VARBIND &v = request.var(i);
    v.type = cases[i].type;
    v.intValue = cases[i].integer;
    // The row index as last arc makes every name different, so varbinds that change places are
    // noticed.
    request.SetName(i, {1, 3, 6, 1, 4, 1, 70000, static_cast<uint32_t>(i)});
    // Both buffers are filled for every row, empty ones included; the type set above tells the
    // encoder which field to send.
    request.SetOctets(i, cases[i].octets);
    request.SetOidValue(i, cases[i].oidValue);
  }
  unsigned char out[tarnwick::kMessageBufferSize];
  uint16_t length = 0;
  OIDEncode enc;
  ASSERT_EQ(enc.EncodeMessage(msg, out, &length), 0);

  // The block starts with count at the number of entries it has room for; after the decode, count
  // is compared as the number of varbinds read.
  MessageBlock answer(cases.size(), 16);
  OIDDecode dec;
  ASSERT_EQ(dec.DecodeMessage(answer.msg(), out, length), 0);
  EXPECT_EQ(answer.msg()->count, cases.size());
  EXPECT_EQ(answer.msg()->pduType, 1);
  EXPECT_EQ(answer.msg()->requestId, 123456);
  EXPECT_EQ(answer.Community(), "public");
  for (size_t i = 0; i < cases.size(); ++i) {
    const TypeCase &c = cases[i];
    SCOPED_TRACE(c.name);
    const SNMP_VARBIND &v = answer.var(i);
    EXPECT_EQ(v.type, c.type);
    EXPECT_EQ(Arcs(v.oid), Arcs(request.var(i).oid));
    switch (c.type) {
      case SNMP_TYPE_OCTETS:
      case SNMP_TYPE_IPADDRESS:
        EXPECT_EQ(OctetBytes(v.octets), c.octets);
        break;
      case SNMP_TYPE_OID:
        EXPECT_EQ(Arcs(v.oidValue), c.oidValue);
        break;
      case SNMP_TYPE_NULL:
        break;
      default:
        EXPECT_EQ(v.intValue, c.readBack);
    }
  }
}

}  // namespace

namespace {

// Names and values past the common sizes: OIDs of more than 27 arcs, OID
// contents of 128 bytes and more, varbinds whose length takes two and three
// bytes.
TEST(RoundTrip, LongNamesAndValuesKeepTheirBytes) {
  // Arc capacity 200 instead of the default 30, since the longest name here has 130 arcs.
  MessageBlock request(4, 16, 200);
  std::vector<uint32_t> name28{1, 3};
  // Arcs 1 and 3 share the single byte 2B (40 * 1 + 3 = 43), so 28 arcs make 27 content bytes, and
  // the 130 below make 129.
  name28.resize(28, 5);
  std::vector<uint32_t> name130{1, 3};
  name130.resize(130, 1);
  std::vector<uint32_t> value100{1, 3};
  // 300 is 2 * 128 + 44, encoded 82 2C, so the contents are 1 + 98 * 2 = 197 bytes.
  value100.resize(100, 300);
  Bytes long300(300);
  for (size_t i = 0; i < long300.size(); ++i) long300[i] = static_cast<unsigned char>(i * 7);
  // The block's own octet buffers end at 255 bytes, so this value lives outside the block and must
  // outlast the encode.
  OCTETS longOctets{300, 300, long300.data()};

  request.SetName(0, name28);
  request.var(0).type = SNMP_TYPE_NULL;
  request.SetName(1, name130);
  request.var(1).type = SNMP_TYPE_INTEGER;
  request.var(1).intValue = -70000;
  request.SetName(2, {1, 3, 6});
  request.var(2).type = SNMP_TYPE_OID;
  request.SetOidValue(2, value100);
  request.SetName(3, {1, 3, 7});
  request.var(3).type = SNMP_TYPE_OCTETS;
  request.var(3).octets = &longOctets;
  unsigned char out[tarnwick::kMessageBufferSize];
  uint16_t length = 0;
  OIDEncode enc;
  ASSERT_EQ(enc.EncodeMessage(request.msg(), out, &length), 0);
  // Name 06 1B + 27, null 2.
  EXPECT_EQ(request.var(0).encodedLength, 31);
  // Name 06 81 81 + 129, integer 02 03 FE EE 90.
  EXPECT_EQ(request.var(1).encodedLength, 137);
  // Name 06 02 2B 06, value 06 81 C5 + 197.
  EXPECT_EQ(request.var(2).encodedLength, 204);
  // Name 06 02 2B 07, value 04 82 01 2C + 300.
  EXPECT_EQ(request.var(3).encodedLength, 308);
  // encodedLength leaves out the varbind's own tag and length, and is the number written after its
  // 30: 137 is 89, 204 is CC and 308 is 01 34.
  const std::string text = tarnwick::test::ToHex(out, length);
  EXPECT_NE(text.find("30 81 89 06 81 81 2B 01 01"), std::string::npos);
  EXPECT_NE(text.find("30 81 CC 06 02 2B 06 06 81 C5 2B 82 2C 82 2C"), std::string::npos);
  EXPECT_NE(text.find("30 82 01 34 06 02 2B 07 04 82 01 2C 00 07 0E"), std::string::npos);

  MessageBlock answer(4, 16, 200);
  OIDDecode dec;
  ASSERT_EQ(dec.DecodeMessage(answer.msg(), out, length), 0);
  ASSERT_EQ(answer.msg()->count, 4u);
  EXPECT_EQ(Arcs(answer.var(0).oid), name28);
  EXPECT_EQ(answer.var(0).type, SNMP_TYPE_NULL);
  EXPECT_EQ(Arcs(answer.var(1).oid), name130);
  EXPECT_EQ(answer.var(1).intValue, -70000);
  EXPECT_EQ(Arcs(answer.var(2).oidValue), value100);
  // The answer's buffer holds 255 bytes: the decoder keeps the first 255 of the 300, drops the
  // other 45 and still returns 0.
  EXPECT_EQ(OctetBytes(answer.var(3).octets), Bytes(long300.begin(), long300.begin() + 255));
}

}  // namespace
