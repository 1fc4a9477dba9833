#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "webif/json_text.h"

namespace tarnwick {

bool operator==(const JSON_ITEM &a, const JSON_ITEM &b) {
  return a.key == b.key && a.typeName == b.typeName && a.value == b.value;
}

void PrintTo(const JSON_ITEM &item, std::ostream *os) {
  *os << "{" << ::testing::PrintToString(item.key) << ", " << ::testing::PrintToString(item.typeName) << ", "
      << ::testing::PrintToString(item.value) << "}";
}

}  // namespace tarnwick

namespace {

using tarnwick::JSON_ITEM;
using Items = std::vector<JSON_ITEM>;

// Documents as the devices take them, written out by hand.
struct WriteCase {
  const char *what;
  Items items;
  std::string document;
};

TEST(JsonObjectConvertToStr, WritesTheDocumentsByteForByte) {
  const WriteCase cases[] = {
      {"one string item",
       {{"1.3.6.1.2.1.1.5.0", "string_value", "abc"}},
       "{\r\n    \"request\": [\r\n    {\r\n        \"key\":\"1.3.6.1.2.1.1.5.0\",\r\n"
       "        \"string_value\":\"abc\"\r\n    }\r\n    ]\r\n}"},
      {"a first status item names the array response; later types are written by their own rule",
       {{"1.2", "status", "0"}, {"1.3", "int_value", "-5"}, {"1.4", "hex_value", "0aff"}},
       "{\r\n    \"response\": [\r\n"
       "    {\r\n        \"key\":\"1.2\",\r\n        \"status\":0\r\n    },\r\n"
       "    {\r\n        \"key\":\"1.3\",\r\n        \"int_value\":-5\r\n    },\r\n"
       "    {\r\n        \"key\":\"1.4\",\r\n        \"hex_value\":\"0aff\"\r\n    }\r\n    ]\r\n}"},
      {"a status item after the first stays unquoted in a request array",
       {{"1.2", "int_value", "7"}, {"1.3", "status", "-1"}},
       "{\r\n    \"request\": [\r\n"
       "    {\r\n        \"key\":\"1.2\",\r\n        \"int_value\":7\r\n    },\r\n"
       "    {\r\n        \"key\":\"1.3\",\r\n        \"status\":-1\r\n    }\r\n    ]\r\n}"},
      {"an empty int_value ends its member with the colon",
       {{"1.2", "int_value", ""}},
       "{\r\n    \"request\": [\r\n    {\r\n        \"key\":\"1.2\",\r\n        \"int_value\":\r\n    }\r\n    ]\r\n}"},
      {"string values are escaped, high bytes copied",
       {{"1.2", "string_value", "q\"s/b\\t\tE\xE9"}},
       "{\r\n    \"request\": [\r\n    {\r\n        \"key\":\"1.2\",\r\n"
       "        \"string_value\":\"q\\\"s\\/b\\\\t\\tE\xE9\"\r\n    }\r\n    ]\r\n}"},
      {"hex values are copied without escapes",
       {{"1.2", "hex_value", "q\"s/b\\t\tE\xE9"}},
       "{\r\n    \"request\": [\r\n    {\r\n        \"key\":\"1.2\",\r\n"
       "        \"hex_value\":\"q\"s/b\\t\tE\xE9\"\r\n    }\r\n    ]\r\n}"},
      {"other type names, keys and int values pass unchecked; type names match case-sensitively",
       {{"k\"1", "Int_Value", "x\"y"}, {"2", "int_value", "1 2\"3"}},
       "{\r\n    \"request\": [\r\n"
       "    {\r\n        \"key\":\"k\"1\",\r\n        \"Int_Value\":\"x\"y\"\r\n    },\r\n"
       "    {\r\n        \"key\":\"2\",\r\n        \"int_value\":1 2\"3\r\n    }\r\n    ]\r\n}"},
  };
  for (const WriteCase &c : cases) {
    std::string out = "earlier content";
    EXPECT_TRUE(tarnwick::JsonObjectConvertToStr(out, c.items)) << c.what;
    EXPECT_EQ(out, c.document) << c.what;
  }
}

TEST(JsonObjectConvertToStr, EmptyListLeavesTheTextAlone) {
  std::string out = "untouched";
  EXPECT_FALSE(tarnwick::JsonObjectConvertToStr(out, {}));
  EXPECT_EQ(out, "untouched");
}

TEST(JsonEscapeString, EscapesExactlyEightBytes) {
  std::string out = "prefix:";
  tarnwick::JsonEscapeString(std::string("\b\t\n\f\r\"/\\", 8), out);
  EXPECT_EQ(out, "prefix:\\b\\t\\n\\f\\r\\\"\\/\\\\") << "appended after what out held";

  const std::string unchanged("\x00\x01\x0B\x1F\x7F\x80\xFF az'", 11);
  out.clear();
  tarnwick::JsonEscapeString(unchanged, out);
  EXPECT_EQ(out, unchanged) << "no \\u escapes";
}

struct ScanCase {
  const char *what;
  std::string text;
  bool result;
  Items items;
};

TEST(JsonStrConvertToObject, ScansWithItsExactTolerance) {
  const ScanCase cases[] = {
      {"status values lose the white space around them",
       "{\"response\": [ {\"key\" : \"1.2\" ,\r\n\"status\" :\r\n  -3 \t\r\n}, "
       "{\"key\":\"1.3\",\"status\":\t0\t}]}",
       true,
       {{"1.2", "status", "-3"}, {"1.3", "status", "0"}}},
      {"an empty response array", "{\r\n    \"response\": [\r\n    ]\r\n}", true, {}},
      {"an empty request array", "{\"request\":[]}", true, {}},
      {"neither array name", "{\"reply\": [{\"key\":\"1.2\",\"status\":0}]}", false, {}},
      {"an array name without its quotes", "{response: [{\"key\":\"1.2\",\"status\":0}]}", false, {}},
      {"no colon after the name", "\"response\" [ ]", false, {}},
      {"cut inside the second key",
       "{\"response\":[{\"key\":\"1.2\",\"status\":0},{\"key\":\"1.3", false, {{"1.2", "status", "0"}}},
      {"cut before the closing brace of a status",
       "{\"response\":[{\"key\":\"1.2\",\"status\":0},{\"key\":\"1.3\",\"status\":-1", false,
       {{"1.2", "status", "0"}}},
      {"cut inside a quoted value",
       "{\"response\":[{\"key\":\"1.2\",\"string_value\":\"ab", false, {}},
      {"the members reversed", "{\"response\":[{\"status\":0,\"key\":\"1.2.3\"}]}", false, {}},
      {"a member after the status joins its value",
       "{\"response\":[{\"key\":\"1.2\",\"status\":0,\"note\":\"x y\"}]}", true,
       {{"1.2", "status", "0,\"note\":\"xy\""}}},
      {"escapes stay as they are", "{\"request\":[{\"key\":\"1.2\",\"string_value\":\"a\\nb\\/c\"}]}", true,
       {{"1.2", "string_value", "a\\nb\\/c"}}},
      {"an escaped quote ends the value, its backslash kept",
       "{\"request\":[{\"key\":\"1.2\",\"string_value\":\"say \\\"hi\\\"\"}]}", true,
       {{"1.2", "string_value", "say \\"}}},
      {"a colon inside a value is where the next item's scan starts",
       "{\"request\":[{\"key\":\"1.2\",\"string_value\":\"a:b\"},{\"key\":\"1.3\",\"int_value\":5}]}", true,
       {{"1.2", "string_value", "a:b"}, {"},{", ":", "1.3"}}},
      {"the first colon of the text is taken, wherever the array name stands",
       "{\"x\":1,\"response\":[{\"key\":\"1.2\",\"status\":0}]}", false, {}},
      {"whatever stands first is the key; unknown type names read as quoted",
       "{\"response\":[{\"oid\":\"1.2\",\"weird\": \"v\"}, {\"key\":\"1.3\",\"hex_value\":\"0a\"}]}", true,
       {{"1.2", "weird", "v"}, {"1.3", "hex_value", "0a"}}},
  };
  for (const ScanCase &c : cases) {
    Items out = {{"stale", "stale", "stale"}};
    EXPECT_EQ(tarnwick::JsonStrConvertToObject(c.text, out), c.result) << c.what;
    EXPECT_EQ(out, c.items) << c.what;
  }
}

TEST(JsonStrConvertToObject, ReadsBackTheLibrarysOwnRequests) {
  const Items plain = {{"1.3.6.1.2.1.1.5.0", "string_value", "printer one"},
                       {"1.3.6.1.2.1.1.7.0", "int_value", "-17"},
                       {"1.3.6.1.4.1.1.2", "hex_value", "00ff10"},
                       {"1.3.6.1.4.1.1.3", "string_value", ""}};
  std::string document;
  ASSERT_TRUE(tarnwick::JsonObjectConvertToStr(document, plain));
  Items back;
  EXPECT_TRUE(tarnwick::JsonStrConvertToObject(document, back));
  EXPECT_EQ(back, plain);

  ASSERT_TRUE(tarnwick::JsonObjectConvertToStr(document, {{"1.2", "string_value", "a/b\tc"}}));
  EXPECT_TRUE(tarnwick::JsonStrConvertToObject(document, back));
  EXPECT_EQ(back, (Items{{"1.2", "string_value", "a\\/b\\tc"}})) << "comes back escaped";
}

TEST(JsonSkipPast, CutsAfterTheFirstOccurrence) {
  struct {
    char ch;
    std::string text;
    bool found;
    std::string after;
  } cases[] = {
      {':', "a:b:c", true, "b:c"},
      {':', "abc:", true, ""},
      {':', ":", true, ""},
      {':', "abc", false, "abc"},
      {':', "", false, ""},
      {'\0', std::string("a\0b", 3), true, "b"},
  };
  for (auto &c : cases) {
    std::string text = c.text;
    EXPECT_EQ(tarnwick::JsonSkipPast(c.ch, text), c.found) << c.text;
    EXPECT_EQ(text, c.after) << c.text;
  }
}

TEST(JsonStripWhitespace, RemovesFourKindsOnly) {
  EXPECT_EQ(tarnwick::JsonStripWhitespace("\r\n -1\t 2 \r"), "-12");
  EXPECT_EQ(tarnwick::JsonStripWhitespace("\v1\f"), "\v1\f") << "other white space is kept";
  EXPECT_EQ(tarnwick::JsonStripWhitespace(""), "");
}

}  // namespace
