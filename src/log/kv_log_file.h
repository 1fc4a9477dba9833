// Log files: one log source of a binding, with its name and open count, so
// that nested opens of the source reach the library once and only the close
// that balances the first open closes it there. Both namespaces' log files
// behave alike over the binding of their own namespace.
#ifndef TARNWICK_LOG_KV_LOG_FILE_H
#define TARNWICK_LOG_KV_LOG_FILE_H

#include <cstdint>

#include "log/ikv_log.h"
#include "log/kv_log_api_new.h"
#include "log/kv_log_api_old.h"

namespace tarnwick {
namespace log_detail {

// Interface is IKvLogFileA or IKvLogFileW, Char its text unit, Binding the
// binding class that the default constructor makes.
template <class Interface, class Char, class Binding>
class CountedLogFile : public Interface {
 public:
  // Makes a binding and loads its library; keeps it only when that bound.
  // Lets no exception out: without memory the log file stays unbound.
  CountedLogFile() noexcept;
  // Adopts api without loading it.
  explicit CountedLogFile(IKvLogAPI *adopted) noexcept;
  // Deletes the binding, which frees its library; the source is not closed
  // in the library.
  ~CountedLogFile() override;
  CountedLogFile(const CountedLogFile &) = delete;
  CountedLogFile &operator=(const CountedLogFile &) = delete;

  int IsLoaded() override;
  int IsOpen() override;
  // 0 for a null name or without a binding. While open: counts the open and
  // returns 0. While closed: keeps the name (cut to 5 characters) and
  // returns the library's open result, counting the source open when it is
  // non-zero.
  int Open(const Char *name) override;
  // Counts one close; the one that balances the first open closes the
  // source in the library under the kept name and returns its result.
  int Close() override;
  // Hands the line to the binding under the kept name, open or not.
  int TraceV(int level, const Char *format, va_list args) override;
  int DumpV(int level, int data, const Char *format, va_list args) override;

 private:
  IKvLogAPI *api;
  Char name[6];
  std::int32_t openCount;
};

}  // namespace log_detail

// The log files of each binding, narrow and wide.
namespace KVDBGOUT_NEW_WRAP {
using CKvLogFileA = log_detail::CountedLogFile<IKvLogFileA, char, CKvLogAPI>;
using CKvLogFileW = log_detail::CountedLogFile<IKvLogFileW, wchar_t, CKvLogAPI>;
}  // namespace KVDBGOUT_NEW_WRAP

namespace KVDBGOUT_OLD_WRAP {
using CKvLogFileA = log_detail::CountedLogFile<IKvLogFileA, char, CKvLogAPI>;
using CKvLogFileW = log_detail::CountedLogFile<IKvLogFileW, wchar_t, CKvLogAPI>;
}  // namespace KVDBGOUT_OLD_WRAP

}  // namespace tarnwick

#endif
