#include "webif/json_text.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <new>

#include "log/kv_dbg_out.h"
#include "webif/web_log.h"

namespace tarnwick {
namespace {

// The one line both conversions log when a standard exception stops them,
// on a debug-output object made for this line alone.
void LogConversionError(const char *what) {
  std::unique_ptr<CKvDbgOutA> log(new CKvDbgOutA);
  if (log->Open("TIDE")) TW_WEB_TRACE(log.get(), kExceptionLogLevel, "JsonStrConvertToObject Error : %s\n", what);
  log->Close();
}

const char kResponseHead[] = "{\r\n    \"response\": [";
const char kRequestHead[] = "{\r\n    \"request\": [";
const char kItemHead[] = "\r\n    {\r\n        \"key\":\"";
const char kKeyEnd[] = "\",\r\n        \"";
const char kBareValueStart[] = "\":";
const char kBareValueEnd[] = "\r\n    },";
const char kQuotedValueStart[] = "\":\"";
const char kQuotedValueEnd[] = "\"\r\n    },";
const char kTail[] = "\r\n    ]\r\n}";

bool IsBareType(const std::string &typeName) { return typeName == "int_value" || typeName == "status"; }

// The text up to the next double quote; false when there is none.
bool UpToQuote(const std::string &text, std::string &piece) {
  size_t quote = text.find('"');
  if (quote == std::string::npos) return false;
  piece = text.substr(0, quote);
  return true;
}

}  // namespace

bool JsonObjectConvertToStr(std::string &out, std::vector<JSON_ITEM> items) {
  if (items.empty()) return false;
  try {
    out = items.front().typeName == "status" ? kResponseHead : kRequestHead;
    for (const JSON_ITEM &item : items) {
      out += kItemHead;
      out += item.key;
      out += kKeyEnd;
      out += item.typeName;
      if (IsBareType(item.typeName)) {
        out += kBareValueStart;
        out += item.value;
        out += kBareValueEnd;
      } else if (item.typeName == "string_value") {
        std::string escaped;
        JsonEscapeString(item.value, escaped);
        out += kQuotedValueStart;
        out += escaped;
        out += kQuotedValueEnd;
      } else {
        out += kQuotedValueStart;
        out += item.value;
        out += kQuotedValueEnd;
      }
    }
    out.pop_back();  // the comma after the last item
    out += kTail;
    return true;
  } catch (const std::bad_alloc &) {
    throw;  // exhausted memory is the caller's to handle
  } catch (const std::exception &e) {
    LogConversionError(e.what());
    return false;
  }
}

bool JsonStrConvertToObject(std::string text, std::vector<JSON_ITEM> &out) {
  out.clear();
  if (text.find("\"request\"") == std::string::npos && text.find("\"response\"") == std::string::npos) {
    return false;
  }
  try {
    if (!JsonSkipPast(':', text)) return false;
    // The position where "key" was found is not used: each item's scan
    // starts at the front, which after a quoted value is that value itself.
    while (text.size() >= 5 && text.find("\"key\"") != std::string::npos) {
      JSON_ITEM item;
      if (!JsonSkipPast(':', text) || !JsonSkipPast('"', text)) return false;
      if (!UpToQuote(text, item.key)) return false;
      text.erase(0, item.key.size() + 1);
      if (!JsonSkipPast('"', text)) return false;
      if (!UpToQuote(text, item.typeName)) return false;
      if (!JsonSkipPast(':', text)) return false;
      if (IsBareType(item.typeName)) {
        size_t brace = text.find('}');
        if (brace == std::string::npos) return false;
        item.value = JsonStripWhitespace(text.substr(0, brace));
      } else {
        if (!JsonSkipPast('"', text)) return false;
        if (!UpToQuote(text, item.value)) return false;
      }
      out.push_back(std::move(item));
    }
    return true;
  } catch (const std::bad_alloc &) {
    throw;
  } catch (const std::exception &e) {
    LogConversionError(e.what());
    return false;
  }
}

void JsonEscapeString(const std::string &value, std::string &out) {
  out.reserve(out.size() + value.size());
  for (char c : value) {
    switch (c) {
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      case '"': out += "\\\""; break;
      case '/': out += "\\/"; break;
      case '\\': out += "\\\\"; break;
      default: out += c; break;
    }
  }
}

std::string JsonStripWhitespace(std::string text) {
  for (char c : {'\r', '\n', ' ', '\t'}) {
    text.erase(std::remove(text.begin(), text.end(), c), text.end());
  }
  return text;
}

bool JsonSkipPast(char ch, std::string &text) {
  size_t at = text.find(ch);
  if (at == std::string::npos) return false;
  text.erase(0, at + 1);
  return true;
}

}  // namespace tarnwick
