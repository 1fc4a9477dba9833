#include "log/kv_dbg_out.h"

#include <new>

#include "log/kv_log_file.h"

namespace tarnwick {

// The choice of binding: the current interface's log file when it bound its
// library (a failed one is deleted at once, which frees whatever it loaded),
// else the older interface's, which never binds.
CKvDbgOutA::Impl::Impl() noexcept : file(nullptr) {
  try {
    IKvLogFileA *current = new KVDBGOUT_NEW_WRAP::CKvLogFileA();
    if (current->IsLoaded() != 0) {
      file = current;
    } else {
      delete current;
      file = new KVDBGOUT_OLD_WRAP::CKvLogFileA();
    }
  } catch (const std::bad_alloc &) {
    // Without memory for a log file the object does nothing.
  }
}

CKvDbgOutA::Impl::~Impl() { delete file; }

CKvDbgOutA::CKvDbgOutA() noexcept : impl(new (std::nothrow) Impl()) {}

CKvDbgOutA::~CKvDbgOutA() {
  Close();
  delete impl;
}

int CKvDbgOutA::Open(const char *name) {
  if (name == nullptr || impl == nullptr || impl->file == nullptr) return 0;
  return impl->file->Open(name);
}

void CKvDbgOutA::Close() {
  if (impl == nullptr || impl->file == nullptr) return;
  impl->file->Close();
}

int CKvDbgOutA::IsOpen() {
  if (impl == nullptr || impl->file == nullptr) return 0;
  return impl->file->IsOpen();
}

void CKvDbgOutA::TraceV(int level, const char *format, va_list args) {
  if (format == nullptr || impl == nullptr || impl->file == nullptr) return;
  impl->file->TraceV(level, format, args);
}

void CKvDbgOutA::Trace(int level, const char *format, ...) {
  if (format == nullptr) return;
  va_list args;
  va_start(args, format);
  TraceV(level, format, args);
  va_end(args);
}

void CKvDbgOutA::DumpV(int level, int data, const char *format, va_list args) {
  if (level == 0 || data == 0 || format == nullptr || impl == nullptr || impl->file == nullptr) return;
  impl->file->DumpV(level, data, format, args);
}

void CKvDbgOutA::Dump(int level, int data, const char *format, ...) {
  if (level == 0 || data == 0 || format == nullptr) return;
  va_list args;
  va_start(args, format);
  DumpV(level, data, format, args);
  va_end(args);
}

CKvDbgOutW::Impl::Impl() noexcept : file(nullptr) {
  try {
    IKvLogFileW *current = new KVDBGOUT_NEW_WRAP::CKvLogFileW();
    if (current->IsLoaded() != 0) {
      file = current;
    } else {
      delete current;
      file = new KVDBGOUT_OLD_WRAP::CKvLogFileW();
    }
  } catch (const std::bad_alloc &) {
    // Without memory for a log file the object does nothing.
  }
}

CKvDbgOutW::Impl::~Impl() { delete file; }

CKvDbgOutW::CKvDbgOutW() noexcept : impl(new (std::nothrow) Impl()) {}

CKvDbgOutW::~CKvDbgOutW() {
  Close();
  delete impl;
}

int CKvDbgOutW::Open(const wchar_t *name) {
  if (name == nullptr || impl == nullptr || impl->file == nullptr) return 0;
  return impl->file->Open(name);
}

void CKvDbgOutW::Close() {
  if (impl == nullptr || impl->file == nullptr) return;
  impl->file->Close();
}

int CKvDbgOutW::IsOpen() {
  if (impl == nullptr || impl->file == nullptr) return 0;
  return impl->file->IsOpen();
}

void CKvDbgOutW::TraceV(int level, const wchar_t *format, va_list args) {
  if (format == nullptr || impl == nullptr || impl->file == nullptr) return;
  impl->file->TraceV(level, format, args);
}

void CKvDbgOutW::Trace(int level, const wchar_t *format, ...) {
  if (format == nullptr) return;
  va_list args;
  va_start(args, format);
  TraceV(level, format, args);
  va_end(args);
}

void CKvDbgOutW::DumpV(int level, int data, const wchar_t *format, va_list args) {
  if (level == 0 || data == 0 || format == nullptr || impl == nullptr || impl->file == nullptr) return;
  impl->file->DumpV(level, data, format, args);
}

void CKvDbgOutW::Dump(int level, int data, const wchar_t *format, ...) {
  if (level == 0 || data == 0 || format == nullptr) return;
  va_list args;
  va_start(args, format);
  DumpV(level, data, format, args);
  va_end(args);
}

}  // namespace tarnwick
