// The debug-output object of one web-interface operation: made and opened on
// the log source "TIDE" when the operation starts, dropped at once when the
// source does not open (the operation then writes nothing), deleted when the
// operation ends on whatever path. Lines go through Trace with kLogTag as
// the first argument of a format that begins with "%s ".
#ifndef TARNWICK_WEBIF_WEB_LOG_H
#define TARNWICK_WEBIF_WEB_LOG_H

#include "log/kv_dbg_out.h"

namespace tarnwick {

constexpr int kLogLevel = 0x80000;
// The level of the lines written by handlers of standard exceptions.
constexpr int kExceptionLogLevel = 0x40000;
constexpr char kLogTag[] = "Tarnwick:";

// A CKvDbgOutA opened on "TIDE", or null when it did not open.
CKvDbgOutA *OpenWebLog();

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
