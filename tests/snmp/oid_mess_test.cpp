// OID_MESS: records in (dotted OIDs, IpAddress texts, buffers by type, record
// limits) and answers out (ToRecord, the OID texts).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "snmp/item_fixtures.h"
#include "snmp/oid_mess.h"

namespace tarnwick {
namespace {

using test::Arcs;
using test::Bytes;
using test::MakeRecord;
using test::SetArcs;
using test::SetOctets;
using Octets = std::vector<unsigned char>;

struct OidCase {
  const char *text;
  std::vector<uint32_t> arcs;
};

TEST(OidMessParse, DottedTextBecomesOneArcPerPart) {
  const OidCase cases[] = {
      {"1.3.6.1.2.1.1.5.0", {1, 3, 6, 1, 2, 1, 1, 5, 0}},
      {"", {0}},
      {"1..3", {1, 0, 3}},
      {"1.3.", {1, 3, 0}},
      {".1", {0, 1}},
      {"1.x.3", {1, 0, 3}},
      {"12abc.4", {12, 4}},
      {" 7.+8", {7, 8}},
      {"1.-1", {1, 4294967295u}},
      {"1.-2147483648", {1, 2147483648u}},
      {"4294967295.1", {4294967295u, 1}},
  };
  for (const OidCase &c : cases) {
    SCOPED_TRACE(std::string("oid text \"") + c.text + "\"");
    OID_MESS item;
    OID_VALUE record = MakeRecord(c.text, SNMP_TYPE_NULL);
    ASSERT_EQ(item.InitFromRecord(&record), 1);
    ASSERT_NE(item.requestOid, nullptr);
    EXPECT_EQ(Arcs(item.requestOid), c.arcs);
    EXPECT_EQ(item.requestOid->capacity, item.requestOid->count);
    // The storage has room for one arc more than it holds.
    EXPECT_EQ(item.requestOid->arcs[item.requestOid->count], 0u);
  }
}

TEST(OidMessParse, OidValueOfATypeSixRecordUsesTheSameParse) {
  OID_MESS item;
  OID_VALUE record = MakeRecord("1.3.6.1.4.1", SNMP_TYPE_OID, std::string("1..-1.", 7));
  ASSERT_EQ(item.InitFromRecord(&record), 1);
  ASSERT_NE(item.requestOidValue, nullptr);
  EXPECT_EQ(Arcs(item.requestOidValue), (std::vector<uint32_t>{1, 0, 4294967295u, 0}));
  EXPECT_EQ(item.requestOidValue->capacity, 4);
}

TEST(OidMessText, RequestArcsPrintUnsignedAnswerArcsSigned) {
  OID_MESS item;
  OID_VALUE record = MakeRecord("1.-1.2147483648.0", SNMP_TYPE_NULL);
  ASSERT_EQ(item.InitFromRecord(&record), 1);
  EXPECT_EQ(item.RequestOidText(), "1.4294967295.2147483648.0");

  SetArcs(item.answerOid, {1, 3, 4294967295u, 2147483648u});
  SetArcs(item.answerOidValue, {1, 3, 6, 7});
  EXPECT_EQ(item.ResponseOidText(0), "1.3.-1.-2147483648");
  EXPECT_EQ(item.ResponseOidText(1), "1.3.6.7");
  EXPECT_EQ(item.ResponseOidText(-4), "1.3.6.7") << "any which but 0 names the OID value";
  EXPECT_EQ(item.ResponseOidShortText(), item.ResponseOidText(0));

  item.answerOid->count = 0;
  EXPECT_EQ(item.ResponseOidText(0), "");
}

struct IpCase {
  const char *name;
  std::string value;
  int length;
  bool accepted;
  Octets address;
};

TEST(OidMessIpAddress, RecordsToFourAddressBytes) {
  const IpCase cases[] = {
      {"plain", "10.0.0.1", 8, true, {0x0A, 0x00, 0x00, 0x01}},
      {"trailing dot", "1.2.3.", 6, true, {1, 2, 3, 0}},
      {"five parts", "1.2.3.4.5", 9, true, {1, 2, 3, 4}},
      {"low eight bits", "300.1.1.1", 9, true, {44, 1, 1, 1}},
      {"empty parts", "...", 3, true, {0, 0, 0, 0}},
      {"not numbers", "a.b.c.d", 7, true, {0, 0, 0, 0}},
      {"terminated before length", std::string("10.1.2.3\0" "99", 11), 20, true, {10, 1, 2, 3}},
      {"terminated before its third dot", std::string("1.2\0.3.4", 8), 8, false, {}},
      {"two dots", "1.2.3", 5, false, {}},
      {"two dots", "10.0.0", 6, false, {}},
      {"dots past length", "1.2.3.4", 5, false, {}},
      {"empty", "", 0, false, {}},
      {"length 4 is bytes", "1234", 4, true, {0x31, 0x32, 0x33, 0x34}},
      {"length 4 is bytes even as text", "1.2.", 4, true, {0x31, 0x2E, 0x32, 0x2E}},
  };
  for (const IpCase &c : cases) {
    SCOPED_TRACE(c.name + std::string(": \"") + c.value + "\"");
    OID_MESS item;
    OID_VALUE record = MakeRecord("1.3.6.1.2.1.4.20.1.1", SNMP_TYPE_IPADDRESS, c.value, c.length);
    ASSERT_EQ(item.InitFromRecord(&record), c.accepted ? 1 : 0);
    EXPECT_EQ(item.requestType, SNMP_TYPE_IPADDRESS);
    ASSERT_NE(item.requestOid, nullptr) << "the OID stays with a rejected item too";
    ASSERT_NE(item.answerOid, nullptr);
    if (c.accepted) {
      ASSERT_NE(item.requestOctets, nullptr);
      EXPECT_EQ(Bytes(item.requestOctets), c.address);
      EXPECT_EQ(item.requestOctets->capacity, 255);
      ASSERT_NE(item.answerOctets, nullptr);
    } else {
      EXPECT_EQ(item.requestOctets, nullptr);
      EXPECT_EQ(item.answerOctets, nullptr);
    }
  }
}

struct BufferCase {
  int type;
  std::string value;
  int length;
  // Expectations: -1 for "no such buffer".
  int requestOctetsLength;
  bool answerOctets;
  bool answerOidValue;
  bool requestOidValue;
  int requestInteger;
};

TEST(OidMessBuffers, EachRequestTypeGetsItsBuffers) {
  const BufferCase cases[] = {
      {SNMP_TYPE_INTEGER, "ignored", -7, -1, false, false, false, -7},
      {SNMP_TYPE_COUNTER32, "", 123456, -1, false, false, false, 123456},
      {SNMP_TYPE_OCTETS, std::string("abc\0def", 7), 7, 7, true, false, false, 0},
      {SNMP_TYPE_OCTETS, "", 0, 0, true, false, false, 0},
      {SNMP_TYPE_HEX, "0a1b", 4, 4, true, false, false, 0},
      {SNMP_TYPE_NULL, "ignored", 99, 0, true, true, false, 0},
      {SNMP_TYPE_OID, "1.3.6", 0, -1, false, true, true, 0},
      {SNMP_TYPE_IPADDRESS, "1.2.3.4", 7, 4, true, false, false, 0},
      {SNMP_TYPE_BOOLEAN, "x", 1, -1, false, false, false, 0},
      {3, "x", 1, -1, false, false, false, 0},
      {SNMP_TYPE_GAUGE32, "x", 555, -1, false, false, false, 555},
      {SNMP_TYPE_TIMETICKS, "x", -1, -1, false, false, false, -1},
      {SNMP_TYPE_OPAQUE, "xyz", 3, -1, false, false, false, 0},
  };
  for (const BufferCase &c : cases) {
    SCOPED_TRACE("request type " + std::to_string(c.type) + ", length " + std::to_string(c.length));
    OID_MESS item;
    OID_VALUE record = MakeRecord("1.3.6.1.2.1.1.1.0", c.type, c.value, c.length);
    ASSERT_EQ(item.InitFromRecord(&record), 1);
    EXPECT_EQ(item.requestType, c.type);
    EXPECT_EQ(item.requestInteger, c.requestInteger);
    EXPECT_EQ(Arcs(item.requestOid), (std::vector<uint32_t>{1, 3, 6, 1, 2, 1, 1, 1, 0}));

    ASSERT_NE(item.answerOid, nullptr);
    EXPECT_EQ(item.answerOid->count, 30);
    EXPECT_EQ(item.answerOid->capacity, 30);
    EXPECT_EQ(item.answerOid->arcs[30], 0u) << "room for 31 arcs";

    if (c.requestOctetsLength < 0) {
      EXPECT_EQ(item.requestOctets, nullptr);
    } else {
      ASSERT_NE(item.requestOctets, nullptr);
      EXPECT_EQ(item.requestOctets->length, c.requestOctetsLength);
      EXPECT_EQ(item.requestOctets->capacity, 255);
      if (c.type != SNMP_TYPE_IPADDRESS) {
        EXPECT_EQ(Bytes(item.requestOctets), Octets(c.value.begin(), c.value.begin() + c.requestOctetsLength));
      }
    }
    EXPECT_EQ(item.answerOctets != nullptr, c.answerOctets);
    if (item.answerOctets) {
      EXPECT_EQ(item.answerOctets->length, 0);
      EXPECT_EQ(item.answerOctets->capacity, 255);
      item.answerOctets->data[255] = 1;  // 256 bytes of storage
    }
    EXPECT_EQ(item.answerOidValue != nullptr, c.answerOidValue);
    if (item.answerOidValue) {
      EXPECT_EQ(item.answerOidValue->count, 30);
      EXPECT_EQ(item.answerOidValue->capacity, 30);
      EXPECT_EQ(item.answerOidValue->arcs[30], 0u);
    }
    EXPECT_EQ(item.requestOidValue != nullptr, c.requestOidValue);
  }
}

TEST(OidMessBuffers, TypeFiveRequestOctetsHold256Bytes) {
  OID_MESS item;
  OID_VALUE record = MakeRecord("1.3", SNMP_TYPE_NULL);
  ASSERT_EQ(item.InitFromRecord(&record), 1);
  item.requestOctets->data[255] = 1;  // ASan reports a shorter allocation
  EXPECT_EQ(item.requestOctets->length, 0);
}

TEST(OidMessBuffers, BuildingAgainReplacesBuffersAndKeepsTheAnswerFields) {
  OID_MESS item;
  OID_VALUE get = MakeRecord("1.3.6.1", SNMP_TYPE_NULL);
  ASSERT_EQ(item.InitFromRecord(&get), 1);
  SetOctets(item.answerOctets, {1, 2, 3});
  item.answerType = SNMP_TYPE_OCTETS;
  item.answerInteger = 77;
  item.requestInteger = 5;

  OID_VALUE octets = MakeRecord("1.3.6.2", SNMP_TYPE_OCTETS, "xy", 2);
  ASSERT_EQ(item.InitFromRecord(&octets), 1);
  EXPECT_EQ(item.requestType, SNMP_TYPE_OCTETS);
  EXPECT_EQ(Arcs(item.requestOid), (std::vector<uint32_t>{1, 3, 6, 2}));
  EXPECT_EQ(item.answerOctets->length, 0) << "answer buffers start empty again";
  EXPECT_EQ(item.answerOidValue, nullptr);
  EXPECT_EQ(item.answerType, SNMP_TYPE_OCTETS);
  EXPECT_EQ(item.answerInteger, 77);
  EXPECT_EQ(item.requestInteger, 5) << "only types 2 and 65 set the request integer";

  OID_VALUE integer = MakeRecord("1.3.6.3", SNMP_TYPE_INTEGER, "", 9);
  ASSERT_EQ(item.InitFromRecord(&integer), 1);
  EXPECT_EQ(item.requestInteger, 9);
  EXPECT_EQ(item.answerType, SNMP_TYPE_OCTETS);
  EXPECT_EQ(item.answerInteger, 77);
  EXPECT_EQ(item.requestOctets, nullptr);
  EXPECT_EQ(item.answerOctets, nullptr);
}

// Records that break their limits: lengths outside 0..256 and texts without
// a terminator in their field. Each record sits alone on the heap, so the
// sanitizer build reports any read past it.
TEST(OidMessRecordLimits, LengthsOutsideTheValueFieldAreClamped) {
  struct Case {
    int type;
    int length;
    int accepted;
    int octetsLength;
  };
  const Case cases[] = {
      {SNMP_TYPE_OCTETS, -1, 1, 0},
      {SNMP_TYPE_OCTETS, 300, 1, 256},
      {SNMP_TYPE_OCTETS, 256, 1, 256},
      {SNMP_TYPE_HEX, -1, 1, 0},
      {SNMP_TYPE_HEX, 300, 1, 256},
      {SNMP_TYPE_IPADDRESS, -1, 0, -1},
      {SNMP_TYPE_IPADDRESS, 300, 1, 4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type) + ", length " + std::to_string(c.length));
    auto record = std::make_unique<OID_VALUE>(MakeRecord("1.3.6", c.type));
    // A dotted address at the front, then no terminator up to the field's end.
    std::memset(record->value, 'x', sizeof record->value);
    std::memcpy(record->value, "10.20.30.40", 11);
    record->length = c.length;
    OID_MESS item;
    ASSERT_EQ(item.InitFromRecord(record.get()), c.accepted);
    if (c.octetsLength < 0) {
      EXPECT_EQ(item.requestOctets, nullptr);
      continue;
    }
    ASSERT_NE(item.requestOctets, nullptr);
    EXPECT_EQ(item.requestOctets->length, c.octetsLength);
    if (c.type == SNMP_TYPE_IPADDRESS)
      EXPECT_EQ(Bytes(item.requestOctets), (Octets{10, 20, 30, 40}));
    else
      EXPECT_EQ(Bytes(item.requestOctets), Octets(record->value, record->value + c.octetsLength));
  }
}

TEST(OidMessRecordLimits, UnterminatedOidTextEndsWithItsField) {
  auto record = std::make_unique<OID_VALUE>();
  // "1.1.1. ... .1" over all 512 bytes: 256 arcs, no terminator; the value
  // field behind it starts with more dotted text that must not be read.
  for (size_t i = 0; i < sizeof record->oid; ++i) record->oid[i] = i % 2 ? '.' : '1';
  std::memset(record->value, '.', sizeof record->value);
  record->type = SNMP_TYPE_INTEGER;
  OID_MESS item;
  ASSERT_EQ(item.InitFromRecord(record.get()), 1);
  ASSERT_EQ(item.requestOid->count, 257);
  EXPECT_EQ(item.requestOid->arcs[0], 1u);
  EXPECT_EQ(item.requestOid->arcs[255], 1u);
  EXPECT_EQ(item.requestOid->arcs[256], 0u) << "the field ends on a dot: one empty arc";
}

TEST(OidMessRecordLimits, UnterminatedOidValueEndsWithItsField) {
  auto record = std::make_unique<OID_VALUE>(MakeRecord("1.3.6", SNMP_TYPE_OID));
  for (size_t i = 0; i < sizeof record->value; ++i) record->value[i] = i % 2 ? '.' : '2';
  // Behind the value field: length and type; neither may add arcs.
  std::memcpy(&record->length, ".9.9", 4);
  OID_MESS item;
  ASSERT_EQ(item.InitFromRecord(record.get()), 1);
  ASSERT_NE(item.requestOidValue, nullptr);
  EXPECT_EQ(item.requestOidValue->count, 129);
  EXPECT_EQ(item.requestOidValue->arcs[127], 2u);
  EXPECT_EQ(item.requestOidValue->arcs[128], 0u);
}

// An answer as a decoder would leave it in an item built for a request type.
struct AnswerCase {
  const char *name;
  int requestType;
  int answerType;
  std::function<void(OID_MESS &)> answer;
  // Expected record after ToRecord; a null value means value and length keep
  // the record's marker bytes.
  const char *value;
  int valueSize;  // bytes of value compared, terminator included
  int length;
};

TEST(OidMessToRecord, EachAnswerTypeFillsTheRecordItsWay) {
  const std::string bytes255(255, '\x7F');
  const std::string bytes255Record = bytes255 + std::string(1, '\0');
  std::string ip100;  // 100 octets of 255: the text is cut to 255 characters
  for (int i = 0; i < 64; ++i) ip100 += i ? ".255" : "255";
  const AnswerCase cases[] = {
      {"INTEGER", SNMP_TYPE_NULL, 2, [](OID_MESS &m) { m.answerInteger = -5; }, "", 1, -5},
      {"Counter32", SNMP_TYPE_COUNTER32, 65, [](OID_MESS &m) { m.answerInteger = 4000; }, "", 1, 4000},
      {"OCTET STRING", SNMP_TYPE_OCTETS, 4, [](OID_MESS &m) { SetOctets(m.answerOctets, {'h', 0, 'i'}); },
       "h\0i\0", 4, 3},
      {"OCTET STRING of 255 bytes", SNMP_TYPE_NULL, 4,
       [&](OID_MESS &m) { SetOctets(m.answerOctets, Octets(bytes255.begin(), bytes255.end())); },
       bytes255Record.c_str(), 256, 255},
      {"empty OCTET STRING", SNMP_TYPE_NULL, 4, [](OID_MESS &) {}, "", 1, 0},
      {"OBJECT IDENTIFIER", SNMP_TYPE_OID, 6, [](OID_MESS &m) { SetArcs(m.answerOidValue, {1, 3, 6, 4294967291u}); },
       "1.3.6.-5", 9, 8},
      {"IpAddress", SNMP_TYPE_NULL, 64, [](OID_MESS &m) { SetOctets(m.answerOctets, {0xC0, 0xA8, 0x00, 0x01}); },
       "192.168.0.1", 12, 11},
      {"IpAddress without octets", SNMP_TYPE_NULL, 64, [](OID_MESS &) {}, "", 1, 0},
      {"IpAddress of 100 octets", SNMP_TYPE_NULL, 64,
       [](OID_MESS &m) { SetOctets(m.answerOctets, Octets(100, 0xFF)); }, ip100.c_str(), 256, 255},
      {"Gauge32", SNMP_TYPE_NULL, 66, [](OID_MESS &m) { m.answerInteger = 7; }, "", 1, 7},
      {"TimeTicks", SNMP_TYPE_NULL, 67, [](OID_MESS &m) { m.answerInteger = 8640000; }, "", 1, 8640000},
      {"TimeTicks of 2^32-1", SNMP_TYPE_TIMETICKS, 67, [](OID_MESS &m) { m.answerInteger = -1; }, "", 1, -1},
      {"BOOLEAN", SNMP_TYPE_NULL, 1, [](OID_MESS &m) { m.answerInteger = 1; }, nullptr, 0, 0},
      {"Opaque", SNMP_TYPE_NULL, 68, [](OID_MESS &m) { SetOctets(m.answerOctets, {1, 0, 2}); }, "\x01\0\x02\0", 4, 3},
      {"Opaque of 255 bytes", SNMP_TYPE_NULL, 68,
       [&](OID_MESS &m) { SetOctets(m.answerOctets, Octets(bytes255.begin(), bytes255.end())); },
       bytes255Record.c_str(), 256, 255},
      {"Opaque into an item without octets", SNMP_TYPE_OID, 68, [](OID_MESS &) {}, nullptr, 0, 0},
      {"NULL", SNMP_TYPE_NULL, 5, [](OID_MESS &) {}, nullptr, 0, 0},
      {"OCTET STRING into an item without octets", SNMP_TYPE_INTEGER, 4, [](OID_MESS &) {}, nullptr, 0, 0},
      {"IpAddress into an item without octets", SNMP_TYPE_OID, 64, [](OID_MESS &) {}, nullptr, 0, 0},
      {"OBJECT IDENTIFIER into an item without one", SNMP_TYPE_OCTETS, 6, [](OID_MESS &) {}, nullptr, 0, 0},
  };
  for (const AnswerCase &c : cases) {
    SCOPED_TRACE(c.name);
    OID_MESS item;
    OID_VALUE request = MakeRecord("1.3.6.1.2.1.1.3.0", c.requestType, "1.3", 3);
    ASSERT_EQ(item.InitFromRecord(&request), 1);
    SetArcs(item.answerOid, {1, 3, 6, 1, 2, 1, 1, 3, 0});
    item.answerType = c.answerType;
    c.answer(item);

    OID_VALUE record = test::MarkedRecord();
    const OID_VALUE before = record;
    item.ToRecord(&record);
    EXPECT_STREQ(record.oid, "1.3.6.1.2.1.1.3.0");
    EXPECT_EQ(record.type, c.answerType);
    if (c.value) {
      EXPECT_EQ(std::string(record.value, c.valueSize), std::string(c.value, c.valueSize));
      EXPECT_EQ(record.length, c.length);
    } else {
      EXPECT_EQ(std::memcmp(record.value, before.value, sizeof record.value), 0);
      EXPECT_EQ(record.length, before.length);
    }
  }
}

TEST(OidMessToRecord, IpAddressTextClearsTheFieldBehindIt) {
  OID_MESS item;
  OID_VALUE request = MakeRecord("1.3", SNMP_TYPE_IPADDRESS, "1.2.3.4", 7);
  ASSERT_EQ(item.InitFromRecord(&request), 1);
  item.answerType = SNMP_TYPE_IPADDRESS;
  SetOctets(item.answerOctets, {10, 0, 0, 1});
  OID_VALUE record = test::MarkedRecord();
  item.ToRecord(&record);
  EXPECT_STREQ(record.value, "10.0.0.1");
  EXPECT_EQ(std::string(record.value + 8, 247), std::string(247, '\0'));
}

TEST(OidMessToRecord, OidValueTextIsCutToTheField) {
  OID_MESS item;
  OID_VALUE request = MakeRecord("1.3", SNMP_TYPE_OID, "1.3", 3);
  ASSERT_EQ(item.InitFromRecord(&request), 1);
  item.answerType = SNMP_TYPE_OID;
  // Thirty arcs of -2147483648: 30 * 11 + 29 characters.
  for (int i = 0; i < 30; ++i) item.answerOidValue->arcs[i] = 2147483648u;
  item.answerOidValue->count = 30;
  OID_VALUE record = test::MarkedRecord();
  item.ToRecord(&record);
  EXPECT_EQ(record.length, 255);
  EXPECT_EQ(record.value[255], '\0');
  EXPECT_EQ(std::string(record.value, 255), item.ResponseOidText(1).substr(0, 255));
}

TEST(OidMessToRequestRecord, CopiesShortOctetsAndStopsAfterACutOid) {
  OID_MESS item;
  OID_VALUE request = MakeRecord("1.3.6", SNMP_TYPE_HEX, "0a1b", 4);
  ASSERT_EQ(item.InitFromRecord(&request), 1);
  OID_VALUE record = test::MarkedRecord();
  item.ToRequestRecord(&record);
  EXPECT_STREQ(record.oid, "1.3.6");
  EXPECT_EQ(record.type, SNMP_TYPE_HEX);
  EXPECT_STREQ(record.value, "0a1b");
  EXPECT_EQ(record.length, 4);

  // 170 arcs of -1 print as 4294967295: far past the 511 characters.
  std::string longOid;
  for (int i = 0; i < 170; ++i) longOid += i ? ".-1" : "-1";
  OID_MESS cut;
  OID_VALUE longRequest = MakeRecord(longOid.c_str(), SNMP_TYPE_HEX, "0a", 2);
  ASSERT_EQ(cut.InitFromRecord(&longRequest), 1);
  OID_VALUE cutRecord = test::MarkedRecord();
  const OID_VALUE before = cutRecord;
  cut.ToRequestRecord(&cutRecord);
  EXPECT_EQ(std::strlen(cutRecord.oid), 511u);
  EXPECT_EQ(std::string(cutRecord.oid, 511), cut.RequestOidText().substr(0, 511));
  EXPECT_EQ(cutRecord.type, before.type);
  EXPECT_EQ(std::memcmp(cutRecord.value, before.value, sizeof cutRecord.value), 0);
  EXPECT_EQ(cutRecord.length, before.length);
}

TEST(OidMessToRequestRecord, OctetsOf256BytesAreNotCopied) {
  OID_MESS item;
  OID_VALUE request = MakeRecord("1.3.6", SNMP_TYPE_OCTETS, std::string(256, 'a'), 256);
  ASSERT_EQ(item.InitFromRecord(&request), 1);
  OID_VALUE record = test::MarkedRecord();
  const OID_VALUE before = record;
  item.ToRequestRecord(&record);
  EXPECT_EQ(record.type, SNMP_TYPE_OCTETS);
  EXPECT_EQ(std::memcmp(record.value, before.value, sizeof record.value), 0);
  EXPECT_EQ(record.length, before.length);
}

}  // namespace
}  // namespace tarnwick
