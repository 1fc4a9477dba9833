// A handle's items through their exports: SetOidMess, OidMessClear, GetValue,
// GetValueEx, GetValuesEx, and the hex conversion before a set. Answers are
// written into the items as a decoder leaves them.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "snmp/item_fixtures.h"
#include "snmp/snmp.h"

namespace tarnwick {
namespace {

using test::Arcs;
using test::Bytes;
using test::MakeRecord;
using test::MarkedRecord;
using test::SameBytes;
using test::SetArcs;
using test::SetOctets;
using Octets = std::vector<unsigned char>;

class Items : public ::testing::Test {
 protected:
  void SetUp() override { Init2("private", "public", SNMP_OP_GET, SNMP_PROTOCOL_IP, 200, &handle_); }
  void TearDown() override { Quit(handle_); }

  OID_MESS &Item(size_t i) { return *handle_->items.at(i); }
  // Appends one item and answers it.
  OID_MESS &Answered(int requestType, int answerType, const Octets &octets = {}, int integer = 0) {
    OID_VALUE record = MakeRecord("1.3.6.1.2.1.1.1.0", requestType, "1.3", 3);
    EXPECT_EQ(SetOidMess(&record, 1, handle_), 1);
    OID_MESS &item = *handle_->items.back();
    item.answerType = answerType;
    item.answerInteger = integer;
    if (item.answerOctets) SetOctets(item.answerOctets, octets);
    return item;
  }

  SNMP *handle_ = nullptr;
};

TEST_F(Items, SetOidMessWithNoRecordsAddsNothing) {
  OID_VALUE record = MakeRecord("1.3.6.1", SNMP_TYPE_INTEGER, "", 1);
  for (int count : {0, -1, INT_MIN}) {
    SCOPED_TRACE(count);
    EXPECT_EQ(SetOidMess(&record, count, handle_), 1);
    EXPECT_TRUE(handle_->items.empty());
  }
}

TEST_F(Items, SetOidMessAppendsInOrder) {
  OID_VALUE first = MakeRecord("1.3.6.1", SNMP_TYPE_INTEGER, "", 11);
  ASSERT_EQ(SetOidMess(&first, 1, handle_), 1);
  OID_VALUE more[] = {MakeRecord("1.3.6.2", SNMP_TYPE_OCTETS, "ab", 2), MakeRecord("1.3.6.3", SNMP_TYPE_NULL)};
  ASSERT_EQ(SetOidMess(more, 2, handle_), 1);
  ASSERT_EQ(handle_->items.size(), 3u);
  EXPECT_EQ(Arcs(Item(0).requestOid), (std::vector<uint32_t>{1, 3, 6, 1}));
  EXPECT_EQ(Item(0).requestInteger, 11);
  EXPECT_EQ(Arcs(Item(1).requestOid), (std::vector<uint32_t>{1, 3, 6, 2}));
  EXPECT_EQ(Bytes(Item(1).requestOctets), (Octets{'a', 'b'}));
  EXPECT_EQ(Item(2).requestType, SNMP_TYPE_NULL);
}

TEST_F(Items, SetOidMessStopsAtARejectedAddressAndKeepsTheItemsBeforeIt) {
  OID_VALUE records[] = {
      MakeRecord("1.3.6.1.2.1.1.7.0", SNMP_TYPE_INTEGER, "", 72),
      MakeRecord("1.3.6.1.2.1.4.20.1.1", SNMP_TYPE_IPADDRESS, "10.0.0", 6),
      MakeRecord("1.3.6.1.2.1.1.5.0", SNMP_TYPE_OCTETS, "name", 4),
  };
  EXPECT_EQ(SetOidMess(records, 3, handle_), 0);
  ASSERT_EQ(handle_->items.size(), 1u);
  EXPECT_EQ(Item(0).requestType, SNMP_TYPE_INTEGER);
  EXPECT_EQ(Item(0).requestInteger, 72);
}

struct GetValueCase {
  const char *name;
  int index;
  int bufferLength;  // *length going in
  int result;
  int lengthAfter;
  std::string copied;  // bytes expected at the front of buffer; the rest untouched
};

TEST_F(Items, GetValueFollowsTheBufferRules) {
  Answered(SNMP_TYPE_NULL, SNMP_TYPE_OCTETS, {'a', 'b', 'c', 'd'});  // 0
  Answered(SNMP_TYPE_INTEGER, SNMP_TYPE_INTEGER, {}, -1234);         // 1
  Answered(SNMP_TYPE_COUNTER32, SNMP_TYPE_COUNTER32, {}, 70000);     // 2
  Answered(SNMP_TYPE_NULL, 0);                                       // 3: no answer reached it
  Answered(SNMP_TYPE_INTEGER, 0);                                    // 4: no octet buffer
  // 5: an octet answer, then a Gauge32 one, which stores no octets.
  Answered(SNMP_TYPE_NULL, SNMP_TYPE_GAUGE32, {'x', 'y'}, 9);
  Answered(SNMP_TYPE_OCTETS, SNMP_TYPE_OPAQUE, {0, 1, 2});           // 6
  Answered(SNMP_TYPE_NULL, SNMP_TYPE_TIMETICKS, {'x', 'y'}, 555);    // 7
  Answered(SNMP_TYPE_NULL, SNMP_TYPE_BOOLEAN, {'x', 'y'}, 1);        // 8
  const int count = static_cast<int>(handle_->items.size());

  const GetValueCase cases[] = {
      {"length equal to the octets", 0, 4, 0, 4, "abcd"},
      {"longer buffer", 0, 10, 0, 4, "abcd"},
      {"one byte short", 0, 3, -1, 3, ""},
      {"negative length", 0, -1, -1, -1, ""},
      {"INTEGER answer", 1, 4, -1234, 4, ""},
      {"Counter32 answer", 2, 4, 70000, 4, ""},
      {"unreached item", 3, 4, 0, 0, ""},
      {"no octet buffer", 4, 4, -1, 4, ""},
      {"Gauge32 answer", 5, 4, 9, 4, ""},
      {"Opaque answer", 6, 3, 0, 3, std::string("\0\1\2", 3)},
      {"TimeTicks answer", 7, 4, 555, 4, ""},
      {"BOOLEAN answer gives the last octets", 8, 4, 0, 2, "xy"},
      {"index equal to the count", count, 4, -1, 4, ""},
      {"negative index", -1, 4, -1, 4, ""},
      {"index far out", INT_MAX, 4, -1, 4, ""},
  };
  for (const GetValueCase &c : cases) {
    SCOPED_TRACE(c.name);
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    int length = c.bufferLength;
    EXPECT_EQ(GetValue(c.index, buffer, &length, handle_), c.result);
    EXPECT_EQ(length, c.lengthAfter);
    EXPECT_EQ(std::string(buffer, c.copied.size()), c.copied);
    EXPECT_EQ(std::string(buffer + c.copied.size(), sizeof buffer - c.copied.size()),
              std::string(sizeof buffer - c.copied.size(), '#'))
        << "no terminator and nothing else written";
  }
}

TEST_F(Items, GetValueExWritesOneItemOrNothing) {
  OID_MESS &item = Answered(SNMP_TYPE_NULL, SNMP_TYPE_OCTETS, {'o', 'k'});
  SetArcs(item.answerOid, {1, 3, 6, 1, 2, 1, 1, 5, 0});

  OID_VALUE record = MarkedRecord();
  EXPECT_EQ(GetValueEx(0, &record, handle_), 0);
  EXPECT_STREQ(record.oid, "1.3.6.1.2.1.1.5.0");
  EXPECT_EQ(record.type, SNMP_TYPE_OCTETS);
  EXPECT_STREQ(record.value, "ok");
  EXPECT_EQ(record.length, 2);

  for (int index : {1, -1, INT_MIN}) {
    SCOPED_TRACE(index);
    OID_VALUE untouched = MarkedRecord();
    const OID_VALUE before = untouched;
    EXPECT_EQ(GetValueEx(index, &untouched, handle_), -1);
    EXPECT_TRUE(SameBytes(untouched, before));
  }
}

// Every integer kind but BOOLEAN comes out as its number with an empty text,
// through GetValueEx and GetValuesEx alike.
TEST_F(Items, GetValueExAndGetValuesExDeliverTheNumberOfEachUnsignedType) {
  const struct {
    int type;
    int32_t number;
  } cases[] = {{SNMP_TYPE_COUNTER32, 70000}, {SNMP_TYPE_GAUGE32, 555}, {SNMP_TYPE_TIMETICKS, -1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.type);
    OidMessClear(handle_);
    OID_MESS &item = Answered(SNMP_TYPE_NULL, c.type, {}, c.number);
    SetArcs(item.answerOid, {1, 3, 6, 1, 2, 1, 1, 3, 0});
    OID_VALUE record = MarkedRecord();
    EXPECT_EQ(GetValueEx(0, &record, handle_), 0);
    EXPECT_STREQ(record.oid, "1.3.6.1.2.1.1.3.0");
    EXPECT_EQ(record.type, c.type);
    EXPECT_EQ(record.value[0], '\0');
    EXPECT_EQ(record.length, c.number);
    OID_VALUE records[1] = {MarkedRecord()};
    EXPECT_EQ(GetValuesEx(records, 1, handle_), 0);
    EXPECT_TRUE(SameBytes(records[0], record));
  }
}

TEST_F(Items, GetValueExLeavesValueAndLengthForBoolean) {
  OID_MESS &item = Answered(SNMP_TYPE_NULL, SNMP_TYPE_BOOLEAN, {}, 1);
  SetArcs(item.answerOid, {1, 3, 6, 1, 2, 1, 1, 3, 0});
  OID_VALUE record = MarkedRecord();
  const OID_VALUE before = record;
  EXPECT_EQ(GetValueEx(0, &record, handle_), 0);
  EXPECT_EQ(record.type, SNMP_TYPE_BOOLEAN);
  EXPECT_EQ(std::memcmp(record.value, before.value, sizeof record.value), 0);
  EXPECT_EQ(record.length, before.length);
}

TEST_F(Items, GetValuesExNeedsRoomForEveryItem) {
  Answered(SNMP_TYPE_INTEGER, SNMP_TYPE_INTEGER, {}, 1);
  Answered(SNMP_TYPE_INTEGER, SNMP_TYPE_INTEGER, {}, 2);
  Answered(SNMP_TYPE_NULL, SNMP_TYPE_OCTETS, {'t', 'r', 'e'});

  struct Case {
    int count;
    int result;
    int written;
  };
  const Case cases[] = {{2, -1, 0}, {0, -1, 0}, {-1, -1, 0}, {3, 0, 3}, {5, 0, 3}};
  for (const Case &c : cases) {
    SCOPED_TRACE("count " + std::to_string(c.count));
    OID_VALUE records[5];
    for (OID_VALUE &r : records) r = MarkedRecord();
    const OID_VALUE marked = MarkedRecord();
    EXPECT_EQ(GetValuesEx(records, c.count, handle_), c.result);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(!SameBytes(records[i], marked), i < c.written) << "record " << i;
    if (c.written) {
      EXPECT_EQ(records[0].length, 1);
      EXPECT_EQ(records[1].length, 2);
      EXPECT_STREQ(records[2].value, "tre");
    }
  }
}

TEST_F(Items, OidMessClearEmptiesTheListForTheNextRequest) {
  OidMessClear(handle_);  // an empty list stays empty
  OID_VALUE marked = MarkedRecord();
  const OID_VALUE before = marked;
  EXPECT_EQ(GetValuesEx(&marked, 1, handle_), 0);
  EXPECT_TRUE(SameBytes(marked, before));

  Answered(SNMP_TYPE_INTEGER, SNMP_TYPE_INTEGER, {}, 5);
  Answered(SNMP_TYPE_NULL, SNMP_TYPE_OCTETS, {'a'});
  handle_->errorStatus = 2;
  OidMessClear(handle_);
  EXPECT_TRUE(handle_->items.empty());
  EXPECT_EQ(handle_->errorStatus, 2) << "only the items go";
  EXPECT_EQ(GetValuesEx(&marked, 1, handle_), 0);
  EXPECT_TRUE(SameBytes(marked, before));

  OID_VALUE next = MakeRecord("1.3.6.9", SNMP_TYPE_INTEGER, "", 3);
  ASSERT_EQ(SetOidMess(&next, 1, handle_), 1);
  ASSERT_EQ(handle_->items.size(), 1u);
  EXPECT_EQ(Arcs(Item(0).requestOid), (std::vector<uint32_t>{1, 3, 6, 9}));
}

// Counts destructions, to see that clearing destroys each item through its
// virtual destructor.
class CountedItem : public OID_MESS {
 public:
  explicit CountedItem(int *destroyed) : destroyed_(destroyed) {}
  ~CountedItem() override { ++*destroyed_; }

 private:
  int *destroyed_;
};

TEST_F(Items, ClearingDestroysEveryItem) {
  int destroyed = 0;
  handle_->items.push_back(new CountedItem(&destroyed));
  handle_->items.push_back(new CountedItem(&destroyed));
  OidMessClear(handle_);
  EXPECT_EQ(destroyed, 2);

  SNMP *other = nullptr;
  Init2("w", "r", 0, 2, 0, &other);
  other->items.push_back(new CountedItem(&destroyed));
  Quit(other);
  EXPECT_EQ(destroyed, 3) << "the handle's destructor deletes its items";
}

struct HexCase {
  std::string text;
  Octets bytes;
};

TEST_F(Items, ConvertHexValueTurnsHexTextIntoOctets) {
  const HexCase cases[] = {
      {"0a1B", {0x0A, 0x1B}},
      {"abc", {0xAB}},
      {"zz12", {0x00, 0x00}},
      {"12zz34", {0x12, 0x00, 0x00}},
      {"-1ab", {0x00, 0x00}},
      {"", {}},
      {"FFff00", {0xFF, 0xFF, 0x00}},
      {std::string(255, 'e'), Octets(127, 0xEE)},
  };
  for (const HexCase &c : cases) {
    SCOPED_TRACE("hex text \"" + c.text + "\"");
    OidMessClear(handle_);
    OID_VALUE record =
        MakeRecord("1.3.6.1.4.1.99.1", SNMP_TYPE_HEX, c.text, static_cast<int>(c.text.size()));
    ASSERT_EQ(SetOidMess(&record, 1, handle_), 1);
    OID_MESS &item = Item(0);
    item.answerType = SNMP_TYPE_OCTETS;
    item.answerInteger = 41;
    SetOctets(item.answerOctets, {'o', 'l', 'd'});

    handle_->ConvertHexValue(&item);
    EXPECT_EQ(item.requestType, SNMP_TYPE_OCTETS);
    ASSERT_NE(item.requestOctets, nullptr);
    EXPECT_EQ(Bytes(item.requestOctets), c.bytes);
    EXPECT_EQ(Arcs(item.requestOid), (std::vector<uint32_t>{1, 3, 6, 1, 4, 1, 99, 1}));
    ASSERT_NE(item.answerOctets, nullptr);
    EXPECT_EQ(item.answerOctets->length, 0) << "new, empty answer buffers";
    EXPECT_EQ(item.answerType, SNMP_TYPE_OCTETS);
    EXPECT_EQ(item.answerInteger, 41);
  }
}

TEST_F(Items, ConvertHexValueLeavesWhatItCannotConvert) {
  std::string longOid;  // 170 arcs of -1: its text as unsigned arcs exceeds 511
  for (int i = 0; i < 170; ++i) longOid += i ? ".-1" : "-1";
  struct Case {
    const char *name;
    std::string oid;
    std::string text;
    int length;
  };
  const Case cases[] = {
      {"256 characters", "1.3.6.1", std::string(256, 'a'), 256},
      {"length above the field", "1.3.6.1", std::string(256, 'b'), 300},
      {"OID text too long", longOid, "0a0b", 4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    OidMessClear(handle_);
    OID_VALUE record = MakeRecord(c.oid.c_str(), SNMP_TYPE_HEX, c.text, c.length);
    ASSERT_EQ(SetOidMess(&record, 1, handle_), 1);
    OID_MESS &item = Item(0);
    const OCTETS *octets = item.requestOctets;
    const Octets before = Bytes(octets);
    handle_->ConvertHexValue(&item);
    EXPECT_EQ(item.requestType, SNMP_TYPE_HEX);
    EXPECT_EQ(item.requestOctets, octets);
    EXPECT_EQ(Bytes(item.requestOctets), before);
  }
}

}  // namespace
}  // namespace tarnwick
