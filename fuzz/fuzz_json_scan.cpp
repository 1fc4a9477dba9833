// The answer scanner on arbitrary text, and the writer and scanner together
// on items whose texts the documents carry unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "webif/json_text.h"

namespace {

using tarnwick::JSON_ITEM;

const char *const kTypeNames[] = {"int_value", "string_value", "hex_value"};

// Bytes that the writer escapes, or that the scanner stops at or strips.
bool CarriedUnchanged(const std::string &text) {
  return text.find_first_of(std::string("\":\\/}\b\t\n\f\r ", 12)) == std::string::npos;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string input(reinterpret_cast<const char *>(data), size);

  std::vector<JSON_ITEM> scanned;
  tarnwick::JsonStrConvertToObject(input, scanned);
  for (const JSON_ITEM &item : scanned) {
    if (item.typeName == "int_value" || item.typeName == "status") {
      Check(item.value.find_first_of(std::string("\r\n \t", 4)) == std::string::npos);
    } else {
      Check(item.value.find('"') == std::string::npos);
    }
    Check(item.key.find('"') == std::string::npos);
  }

  // Fields separated by '|': a type selector byte, a key and a value each.
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    size_t bar = input.find('|', start);
    fields.push_back(input.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  std::vector<JSON_ITEM> items;
  for (size_t i = 0; i + 2 < fields.size(); i += 3) {
    if (!CarriedUnchanged(fields[i + 1]) || !CarriedUnchanged(fields[i + 2])) return 0;
    unsigned selector = fields[i].empty() ? 0 : static_cast<unsigned char>(fields[i][0]) % 3;
    items.push_back({fields[i + 1], kTypeNames[selector], fields[i + 2]});
  }
  std::string document;
  bool written = tarnwick::JsonObjectConvertToStr(document, items);
  Check(written == !items.empty());
  if (!written) return 0;
  std::vector<JSON_ITEM> back;
  Check(tarnwick::JsonStrConvertToObject(document, back));
  Check(back.size() == items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    Check(back[i].key == items[i].key && back[i].typeName == items[i].typeName && back[i].value == items[i].value);
  }
  return 0;
}
