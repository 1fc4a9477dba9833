#include "webif/web_log.h"

#include <cstdarg>
#include <cstdio>
#include <memory>

namespace tarnwick {
namespace {

constexpr char kLogTag[] = "Tarnwick:";
// A line as the log library keeps it: 1023 characters and the terminator.
constexpr size_t kLineChars = 1024;

}  // namespace

CKvDbgOutA *OpenWebLog() {
  std::unique_ptr<CKvDbgOutA> log(new CKvDbgOutA);
  if (log->Open("TIDE") == 0) return nullptr;
  return log.release();
}

void WebTrace(CKvDbgOutA *log, int level, const char *format, ...) {
  if (!log) return;
  // A text cut at a whole line's length still fills the line with the tag
  // before it, so the line is the one the tag and the whole text would make.
  char text[kLineChars] = {};
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  log->Trace(level, "%s %s", kLogTag, text);
}

}  // namespace tarnwick
