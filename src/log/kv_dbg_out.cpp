#include "log/kv_dbg_out.h"

#include <new>

#include "log/kv_log_file.h"

namespace tarnwick {
namespace log_detail {
namespace {

// The log file of each text unit, by binding.
template <class File>
struct LogFiles;
template <>
struct LogFiles<IKvLogFileA> {
  using Current = KVDBGOUT_NEW_WRAP::CKvLogFileA;
  using Fallback = KVDBGOUT_OLD_WRAP::CKvLogFileA;
};
template <>
struct LogFiles<IKvLogFileW> {
  using Current = KVDBGOUT_NEW_WRAP::CKvLogFileW;
  using Fallback = KVDBGOUT_OLD_WRAP::CKvLogFileW;
};

}  // namespace

// A current-interface log file that did not bind its library is deleted at
// once, which frees whatever it loaded.
template <class File, class Char>
DbgOut<File, Char>::DbgOut() noexcept : file(nullptr) {
  try {
    File *current = new typename LogFiles<File>::Current();
    if (current->IsLoaded() != 0) {
      file = current;
    } else {
      delete current;
      file = new typename LogFiles<File>::Fallback();
    }
  } catch (const std::bad_alloc &) {
    // Without memory for a log file the object does nothing.
  }
}

template <class File, class Char>
DbgOut<File, Char>::~DbgOut() {
  Close();
  delete file;
}

template <class File, class Char>
int DbgOut<File, Char>::Open(const Char *name) {
  if (name == nullptr || file == nullptr) return 0;
  return file->Open(name);
}

template <class File, class Char>
void DbgOut<File, Char>::Close() {
  if (file != nullptr) file->Close();
}

template <class File, class Char>
int DbgOut<File, Char>::IsOpen() {
  return file != nullptr ? file->IsOpen() : 0;
}

template <class File, class Char>
void DbgOut<File, Char>::TraceV(int level, const Char *format, va_list args) {
  if (format != nullptr && file != nullptr) file->TraceV(level, format, args);
}

template <class File, class Char>
void DbgOut<File, Char>::DumpV(int level, int data, const Char *format, va_list args) {
  if (level != 0 && data != 0 && format != nullptr && file != nullptr) file->DumpV(level, data, format, args);
}

template class DbgOut<IKvLogFileA, char>;
template class DbgOut<IKvLogFileW, wchar_t>;

}  // namespace log_detail

void CKvDbgOutA::Trace(int level, const char *format, ...) {
  va_list args;
  va_start(args, format);
  TraceV(level, format, args);
  va_end(args);
}

void CKvDbgOutA::Dump(int level, int data, const char *format, ...) {
  va_list args;
  va_start(args, format);
  DumpV(level, data, format, args);
  va_end(args);
}

void CKvDbgOutW::Trace(int level, const wchar_t *format, ...) {
  va_list args;
  va_start(args, format);
  TraceV(level, format, args);
  va_end(args);
}

void CKvDbgOutW::Dump(int level, int data, const wchar_t *format, ...) {
  va_list args;
  va_start(args, format);
  DumpV(level, data, format, args);
  va_end(args);
}

}  // namespace tarnwick
