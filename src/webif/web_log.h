// The debug-output object of one web-interface operation: made and opened on
// the log source "TIDE" when the operation starts, dropped at once when the
// source does not open (the operation then writes nothing), deleted when the
// operation ends on whatever path. Every line starts with the tag
// "Tarnwick:" and a space: TW_WEB_TRACE writes them.
#ifndef TARNWICK_WEBIF_WEB_LOG_H
#define TARNWICK_WEBIF_WEB_LOG_H

#include "log/kv_dbg_out.h"

namespace tarnwick {

constexpr int kLogLevel = 0x80000;
// The level of the lines written by handlers of standard exceptions.
constexpr int kExceptionLogLevel = 0x40000;

// A CKvDbgOutA opened on "TIDE", or null when it did not open.
CKvDbgOutA *OpenWebLog();

// Writes the tag, a space and the formatted text as one line through the
// CKvDbgOutA log; nothing when log is null (the operation runs without
// logging). The format is a string literal: the tag joins it at compile
// time, so the line is formatted once, where the log binding formats it, and
// is cut only where the binding cuts it.
#define TW_WEB_TRACE(log, level, ...)                                       \
  do {                                                                      \
    ::tarnwick::CKvDbgOutA *const tw_web_log_ = (log);                      \
    if (tw_web_log_) tw_web_log_->Trace((level), "Tarnwick: " __VA_ARGS__); \
  } while (0)

class WebLog {
 public:
  WebLog() : out_(OpenWebLog()) {}
  ~WebLog() { delete out_; }
  WebLog(const WebLog &) = delete;
  WebLog &operator=(const WebLog &) = delete;

  // Null when the operation runs without logging.
  CKvDbgOutA *get() const { return out_; }

 private:
  CKvDbgOutA *out_;
};

}  // namespace tarnwick

#endif
