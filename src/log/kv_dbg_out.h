// Debug-output objects: the face of the log facade. One opens a named log
// source in the external log library, writes formatted lines to it and
// closes it again. When no log library can be bound the object runs over
// the older, never-bound interface: Open answers 0 and every line is
// dropped, so callers need not know whether logging is configured.
//
// The web interface's convention: each logging operation makes its own
// CKvDbgOutA on the heap, opens "TIDE", deletes the object at once when Open
// answers 0, and otherwise deletes it on every exit path. Every object loads
// the log library when it is made and frees it when it is deleted.
#ifndef TARNWICK_LOG_KV_DBG_OUT_H
#define TARNWICK_LOG_KV_DBG_OUT_H

#include <cstdarg>

#include "log/ikv_log.h"

namespace tarnwick {
namespace log_detail {

// What the narrow and the wide object share; File is IKvLogFileA or
// IKvLogFileW, Char its text unit.
template <class File, class Char>
class DbgOut {
 public:
  // Reads the registry and loads the log library; lets no exception out.
  // Owns the log file: the current interface's when its library could be
  // bound, else the older interface's.
  DbgOut() noexcept;
  // Closes once (so a source opened more than once stays open in the
  // library) and frees the library.
  virtual ~DbgOut();
  DbgOut(const DbgOut &) = delete;
  DbgOut &operator=(const DbgOut &) = delete;

  // Non-zero only when this call opened the source in the library; 0 for a
  // null name, a refused source, without a library, or when the object is
  // already open (then the open is only counted).
  int Open(const Char *name);
  // Counted: only the close that balances the first open reaches the
  // library.
  void Close();
  // Non-zero while the library is bound and the source is open.
  int IsOpen();
  // Lines reach the library whenever it is bound, open or not (under an
  // empty source name before the first Open). A line is at most 1023
  // characters; a longer one is cut. Nothing for a null format.
  void TraceV(int level, const Char *format, va_list args);
  // Nothing unless level, data and format are all non-zero.
  void DumpV(int level, int data, const Char *format, va_list args);

 private:
  File *file;  // null only when there was no memory for one
};

}  // namespace log_detail

class CKvDbgOutA : public log_detail::DbgOut<IKvLogFileA, char> {
 public:
  void Trace(int level, const char *format, ...) __attribute__((format(printf, 3, 4)));
  void Dump(int level, int data, const char *format, ...) __attribute__((format(printf, 4, 5)));
};

// The same over wide text.
class CKvDbgOutW : public log_detail::DbgOut<IKvLogFileW, wchar_t> {
 public:
  void Trace(int level, const wchar_t *format, ...);
  void Dump(int level, int data, const wchar_t *format, ...);
};

}  // namespace tarnwick

#endif
