// The rules of the web interface that need no device: scheme choice, code
// map, type tables, decimal reading, the capability records, and the JSON
// items of a handle.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/http/http.h"
#include "snmp/load_test_util.h"
#include "snmp/snmp.h"
#include "webif/decimal_text.h"
#include "webif/http_request.h"
#include "webif/kestrel_probe.h"
#include "webif/kestrel_request.h"
#include "webif/oid_mess_json.h"
#include "webif/set_mibs.h"

namespace {

using namespace tarnwick;

// Each two-bit row sets one scheme against its next stronger neighbour, so the rows chain into the
// whole order: Digest gives way to Passport, Passport to NTLM, NTLM to Negotiate. Basic on its own
// yields 0, the same answer as no scheme at all. 0x1F sets all five known bits at once and must
// still pick Negotiate.
TEST(ChooseAuthScheme, TakesNegotiateNtlmPassportDigestInThatOrderAndNeverBasic) {
  const struct {
    DWORD supported;
    DWORD chosen;
  } cases[] = {
      {0, 0},
      {WINHTTP_AUTH_SCHEME_BASIC, 0},
      {WINHTTP_AUTH_SCHEME_BASIC | WINHTTP_AUTH_SCHEME_DIGEST, WINHTTP_AUTH_SCHEME_DIGEST},
      {WINHTTP_AUTH_SCHEME_DIGEST | WINHTTP_AUTH_SCHEME_PASSPORT, WINHTTP_AUTH_SCHEME_PASSPORT},
      {WINHTTP_AUTH_SCHEME_PASSPORT | WINHTTP_AUTH_SCHEME_NTLM, WINHTTP_AUTH_SCHEME_NTLM},
      {WINHTTP_AUTH_SCHEME_NTLM | WINHTTP_AUTH_SCHEME_NEGOTIATE, WINHTTP_AUTH_SCHEME_NEGOTIATE},
      {0x1F, WINHTTP_AUTH_SCHEME_NEGOTIATE},
      {0x20, 0},  // a bit of no known scheme
  };
  for (const auto &c : cases) EXPECT_EQ(choose_auth_scheme(c.supported), c.chosen) << "supported " << c.supported;
}

// Codes -1 to -6 map to 1000 minus the code, so -4 becomes 1004; 0 stays 0 and the rest fall to
// 1099. The 1001 row shows that a result passed through a second time is not kept. INT32_MIN is
// there because 1000 minus it overflows, so the range has to be checked before any such
// arithmetic.
TEST(KestrelCodeToResult, MapsDeviceCodes) {
  const struct {
    int32_t code;
    int32_t result;
  } cases[] = {{0, 0},       {-1, 1001},   {-2, 1002},         {-3, 1003},       {-4, 1004},
               {-5, 1005},   {-6, 1006},   {-7, 1099},         {1, 1099},        {7, 1099},
               {1001, 1099}, {INT32_MIN, 1099}, {INT32_MAX, 1099}};
  for (const auto &c : cases) EXPECT_EQ(kestrel_code_to_result(c.code), c.result) << "code " << c.code;
}

// These type numbers differ from those ValueTypeKey takes: 1 is an integer here but a string
// there, so the two tables can't be swapped. An unknown type gives the text "ERROR", not an
// exception.
TEST(SetTypeToJsonName, NamesTheRecordTypes) {
  EXPECT_EQ(set_type_to_json_name(1), "int_value");
  EXPECT_EQ(set_type_to_json_name(2), "string_value");
  EXPECT_EQ(set_type_to_json_name(3), "hex_value");
  for (int32_t type : {0, 4, 7, -1, 64}) EXPECT_EQ(set_type_to_json_name(type), "ERROR") << "type " << type;
}

// Just integer and hex have keys of their own. Other types, even the unknown 99, fall back to
// string_value, so this lookup has no error answer.
TEST(ValueTypeKey, NamesTheItemTypes) {
  EXPECT_EQ(ValueTypeKey(SNMP_TYPE_INTEGER), "int_value");
  EXPECT_EQ(ValueTypeKey(SNMP_TYPE_HEX), "hex_value");
  for (int32_t type : {1, 4, 5, 6, 64, 65, 66, 67, 68, 99})
    EXPECT_EQ(ValueTypeKey(type), "string_value") << "type " << type;
}

// One table drives both readers: ReadDecimalInt32 reports by status, DecimalToInt32 by return
// value or exception. Leading blanks and one sign are accepted and reading stops at the first
// non-digit, so "-0005," gives -5 while "+-1" has no digit where one is due.
TEST(DecimalToInt32, ReadsAsStoiDoes) {
  const struct {
    const char *text;
    DecimalRead read;
    int32_t value;
  } cases[] = {
      {"0", DecimalRead::kOk, 0},
      {"-3", DecimalRead::kOk, -3},
      {"+7", DecimalRead::kOk, 7},
      {" \t\r\n12", DecimalRead::kOk, 12},
      {"12abc", DecimalRead::kOk, 12},
      {"-0005,", DecimalRead::kOk, -5},
      {"2147483647", DecimalRead::kOk, INT32_MAX},
      {"-2147483648", DecimalRead::kOk, INT32_MIN},
      {"2147483648", DecimalRead::kOutOfRange, 0},
      {"-2147483649", DecimalRead::kOutOfRange, 0},
      {"99999999999999999999999", DecimalRead::kOutOfRange, 0},
      {"abc", DecimalRead::kNoDigit, 0},
      {"", DecimalRead::kNoDigit, 0},
      {"-", DecimalRead::kNoDigit, 0},
      {"+-1", DecimalRead::kNoDigit, 0},
      {" ", DecimalRead::kNoDigit, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    // No row expects 77, so a failed read that still writes to the output shows up below.
    int32_t value = 77;
    EXPECT_EQ(ReadDecimalInt32(c.text, &value), c.read);
    switch (c.read) {
      case DecimalRead::kOk:
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(DecimalToInt32(c.text), c.value);
        break;
      case DecimalRead::kNoDigit:
        EXPECT_EQ(value, 77);
        try {
          // Only a missing throw reaches the ADD_FAILURE; an exception of another type passes the
          // catch and gtest fails the test.
          DecimalToInt32(c.text);
          ADD_FAILURE() << "no exception";
        } catch (const std::invalid_argument &e) {
          EXPECT_STREQ(e.what(), "invalid stoi argument");
        }
        break;
      case DecimalRead::kOutOfRange:
        EXPECT_EQ(value, 77);
        try {
          DecimalToInt32(c.text);
          ADD_FAILURE() << "no exception";
        } catch (const std::out_of_range &e) {
          EXPECT_STREQ(e.what(), "stoi argument out of range");
        }
        break;
    }
  }
}

// The cast keeps the low eight bits, so a number above 255 in a list would be cut without notice.
std::vector<unsigned char> Bytes(std::initializer_list<int> list) {
  std::vector<unsigned char> out;
  for (int b : list) out.push_back(static_cast<unsigned char>(b));
  return out;
}

TEST(ParseCapabilityTlv, JudgesTheCapabilityRecords) {
  const struct {
    const char *what;
    std::vector<unsigned char> value;
    bool supported;
  } cases[] = {
      {"web interface after another record", Bytes({0x01, 0x01, 0x01, 0x0B, 0x01, 0x01, 0xFF}), true},
      {"web interface value 0", Bytes({0x0B, 0x01, 0x00}), false},
      {"the end mark first", Bytes({0xFF, 0x0B, 0x01, 0x01}), false},
      // The hex text is lower case, so only "ff" tells the end mark here.
      {"the end mark with no length, then the web interface", Bytes({0xFF, 0x00, 0x0B, 0x01, 0x01}), false},
      {"a two-byte value 0x0001", Bytes({0x0B, 0x02, 0x00, 0x01}), true},
      {"another record, then nothing", Bytes({0x01, 0x01, 0x05}), false},
      {"a type 0x90 passed over", Bytes({0x90, 0x01, 0x01, 0x0B, 0x01, 0x01}), true},
      {"a number above INT32_MAX", Bytes({0x0B, 0x04, 0xFF, 0xFF, 0xFF, 0xFF}), false},
      {"a number that would wrap to 1 in 32 bits", Bytes({0x0B, 0x05, 0x01, 0x00, 0x00, 0x00, 0x01}), false},
      {"value 2", Bytes({0x0B, 0x01, 0x02}), false},
      {"a long value with leading zeros", Bytes({0x0B, 0x06, 0, 0, 0, 0, 0, 0x01}), true},
      {"a web-interface record without a value, after a record of value 1", Bytes({0x01, 0x01, 0x01, 0x0B, 0x00}),
       false},
      {"a web-interface value cut short by the end", Bytes({0x0B, 0x02, 0x01}), true},
      {"a web-interface record whose value lies past the end", Bytes({0x0B, 0x01}), false},
      {"a record length far past the end", Bytes({0x01, 0xFF, 0x0B, 0x01, 0x01}), false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ParseCapabilityTlv(c.value.data(), static_cast<int32_t>(c.value.size())), c.supported) << c.what;

  const unsigned char some[] = {0x0B, 0x01, 0x01};
  EXPECT_FALSE(ParseCapabilityTlv(some, 0));
  EXPECT_FALSE(ParseCapabilityTlv(some, -3));
}

TEST(ParseCapabilityTlv, LongValuesStayInsideTheText) {
  // Zero-length records of type 00 up to a web-interface record that ends
  // 2048 bytes, the most whose digits the text holds.
  std::vector<unsigned char> value(2044, 0x00);
  // The 2044 zeros make 1022 two-byte records, which leaves the walk exactly on 0x0B; an odd
  // number of zeros would have it read as a length. The last 0x00 only brings the total to 2048.
  value.insert(value.end(), {0x0B, 0x01, 0x01, 0x00});
  EXPECT_TRUE(ParseCapabilityTlv(value.data(), 2048));
  // Without it the walk goes on through NUL records past the text's end
  // until the count runs out.
  std::vector<unsigned char> zeros(4000, 0x00);
  EXPECT_FALSE(ParseCapabilityTlv(zeros.data(), 2048));
  // Bytes past the 2048 are not looked at.
  zeros[2500] = 0x0B;
  zeros[2501] = 0x01;
  zeros[2502] = 0x01;
  // Offset 2500 is even, so a walk in two-byte steps would land on this record and return true if
  // it got that far.
  EXPECT_FALSE(ParseCapabilityTlv(zeros.data(), 4000));
}

TEST(BytesToHex, WritesTwoLowerCaseDigitsPerByteAndANul) {
  const unsigned char bytes[] = {0x00, 0x0B, 0x7F, 0x80, 0xAB, 0xFF};
  char out[16];
  // The filler makes the terminating NUL provable: six bytes take twelve digits plus the NUL, so
  // index 13 is the first that must stay untouched.
  std::memset(out, 'x', sizeof out);
  BytesToHex(out, 6, bytes);
  EXPECT_STREQ(out, "000b7f80abff");
  EXPECT_EQ(out[13], 'x');
}

// Arcs are read as signed 32-bit decimals and stored unsigned: "-1" becomes 0xFFFFFFFF, while
// "4294967295" is out of range. One bad or empty arc rejects the whole text.
TEST(OidTextToOid, ReadsKeysIntoAnOidBuffer) {
  const struct {
    const char *text;
    std::vector<uint32_t> arcs;  // empty: count 0
  } cases[] = {
      {"1.3.6.1.2.1.1.5.0", {1, 3, 6, 1, 2, 1, 1, 5, 0}},
      {"7", {7}},
      {"1.-1.2147483647", {1, 0xFFFFFFFFu, 2147483647u}},
      {" 1. +2.3x", {1, 2, 3}},
      {"", {}},
      {"1..3", {}},
      {".1.3", {}},
      {"1.3.", {}},
      {"1.abc.3", {}},
      {"1.2147483648", {}},
      {"1.4294967295", {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    uint32_t storage[31];
    for (auto &a : storage) a = 0xA5A5A5A5;
    // The count starts at a stale 5, so a rejected text has to reset it to 0.
    OID_ARCS out{5, 30, storage};
    oid_text_to_oid(c.text, &out);
    // The next line builds a range from this count, so a wrong one must end the test here.
    ASSERT_EQ(out.count, c.arcs.size());
    EXPECT_EQ(std::vector<uint32_t>(storage, storage + out.count), c.arcs);
    if (c.arcs.empty()) {
      // In "1..3" the first arc reads well, yet it must not reach the buffer before the rest is
      // accepted.
      EXPECT_EQ(storage[0], 0xA5A5A5A5u);  // nothing written
    }
  }
}

TEST(OidTextToOid, MoreArcsThanTheBufferHoldsLeaveItsArcs) {
  std::string thirty = "1";
  // Arc i lands at index i - 1, hence the 30 expected at index 29.
  for (int i = 2; i <= 30; ++i) thirty += "." + std::to_string(i);
  uint32_t storage[31] = {};
  OID_ARCS out{0, 30, storage};
  oid_text_to_oid(thirty.c_str(), &out);
  ASSERT_EQ(out.count, 30);
  EXPECT_EQ(storage[29], 30u);

  // The same buffer is used again, still holding the thirty arcs. An arc too many sets the count
  // to 0 but clears nothing, so callers must go by the count and not by the contents. Element 30
  // lies beyond the stated capacity and shows that nothing is written there.
  oid_text_to_oid((thirty + ".31").c_str(), &out);
  EXPECT_EQ(out.count, 0);
  EXPECT_EQ(storage[0], 1u);
  EXPECT_EQ(storage[29], 30u);
  EXPECT_EQ(storage[30], 0u);
}

// Key arcs are printed signed but OID values unsigned, so 4294967295 turns into -1 in a key and
// stays as it is in a value. That signed form is the one oid_text_to_oid can read back. A
// COUNTER32 of -1 is printed unsigned.
TEST(OidMessToJsonItems, OneItemPerHandleItemInOrder) {
  using tarnwick::test::Record;
  SNMP handle("private", "public", SNMP_OP_SET, SNMP_PROTOCOL_IP, 200);
  const OID_VALUE records[] = {
      Record("1.3.6.1.4.1.1.1.0", SNMP_TYPE_INTEGER, "", -17),
      Record("1.3.6.1.4.1.1.2.0", SNMP_TYPE_IPADDRESS, "192.168.0.10"),
      Record("1.3.6.1.4.1.1.3.0", SNMP_TYPE_OCTETS, std::string("a\"b/\\c\0d", 8)),
      Record("1.3.6.1.4.1.1.4.0", SNMP_TYPE_HEX, "0aFF10"),
      Record("1.3.6.1.4.1.4294967295.5.0", SNMP_TYPE_COUNTER32, "", -1),
      Record("1.3.6.1.4.1.1.6.0", SNMP_TYPE_OID, "1.3.6.1.4294967295"),
      Record("1.3.6.1.4.1.1.7.0", SNMP_TYPE_NULL),
      Record("1.3.6.1.4.1.1.8.0", SNMP_TYPE_GAUGE32, "", 5),
      Record("1.3.6.1.4.1.1.9.0", SNMP_TYPE_INTEGER, "", 2147483647),
  };
  ASSERT_EQ(handle.SetItems(records, 9), 1);
  // The list starts with an entry because the call must append and leave what is already there.
  std::vector<JSON_ITEM> list = {{"kept", "x", "y"}};
  oid_mess_to_json_items(&handle, 12345, list);
  const struct {
    std::string key, typeName, value;
  } expected[] = {
      {"kept", "x", "y"},
      {"1.3.6.1.4.1.1.1.0", "int_value", "-17"},
      {"1.3.6.1.4.1.1.2.0", "string_value", "192.168.0.10"},
      {"1.3.6.1.4.1.1.3.0", "string_value", std::string("a\"b/\\c\0d", 8)},
      {"1.3.6.1.4.1.1.4.0", "hex_value", "0aFF10"},
      // Arcs of 2^31 and more come out negative in the key.
      {"1.3.6.1.4.1.-1.5.0", "string_value", "4294967295"},
      {"1.3.6.1.4.1.1.6.0", "string_value", "1.3.6.1.4294967295"},
      {"1.3.6.1.4.1.1.7.0", "string_value", ""},
      {"1.3.6.1.4.1.1.8.0", "string_value", ""},
      {"1.3.6.1.4.1.1.9.0", "int_value", "2147483647"},
  };
  // The loop indexes expected by the list's size, so unequal sizes must stop the test first.
  ASSERT_EQ(list.size(), std::size(expected));
  for (size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(list[i].key, expected[i].key);
    EXPECT_EQ(list[i].typeName, expected[i].typeName);
    // Both sides are std::string, so the comparison covers the bytes after the embedded NUL, and
    // the quote and backslash must arrive unescaped.
    EXPECT_EQ(list[i].value, expected[i].value);
  }

  // A handle that was given no items adds nothing, not even a placeholder.
  SNMP empty("private", "public", SNMP_OP_SET, SNMP_PROTOCOL_IP, 200);
  std::vector<JSON_ITEM> none;
  oid_mess_to_json_items(&empty, 0, none);
  EXPECT_TRUE(none.empty());
}

}  // namespace
