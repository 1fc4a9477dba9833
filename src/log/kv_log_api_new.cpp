#include "log/kv_log_api_new.h"

#include <cstdio>
#include <cwchar>

#include "log/read_reg_string.h"

namespace tarnwick::KVDBGOUT_NEW_WRAP {
namespace {

// The registry value's buffer: a path of at most 259 characters and its
// terminator.
constexpr DWORD kPathBytes = 260;
// A line handed to the library: at most 1023 characters and its terminator.
constexpr size_t kLineChars = 1024;

// The line buffers are zeroed, so a formatter that stops short still leaves
// terminated text; the last element is set again because a cut line must
// end exactly at 1023 characters.
void FormatLine(char (&line)[kLineChars], const char *format, va_list args) {
  int n = std::vsnprintf(line, kLineChars, format, args);
  if (n < 0 || n >= static_cast<int>(kLineChars - 1)) line[kLineChars - 1] = '\0';
}

void FormatLine(wchar_t (&line)[kLineChars], const wchar_t *format, va_list args) {
  int n = std::vswprintf(line, kLineChars, format, args);
  if (n < 0 || n >= static_cast<int>(kLineChars - 1)) line[kLineChars - 1] = L'\0';
}

}  // namespace

CKvLogAPI::Impl::~Impl() {
  if (module != nullptr) FreeLibrary(module);
}

int CKvLogAPI::Impl::AllBound() const {
  return openA && closeA && traceWriteA && dumpWriteA && openW && closeW && traceWriteW && dumpWriteW;
}

int CKvLogAPI::Impl::BindLibrary(const char *path) {
  if (module != nullptr) return AllBound();
  module = LoadLibraryA(path);
  if (module == nullptr) return 0;
  openA = GetProcAddressAs<OpenAProc>(module, "OpenA");
  closeA = GetProcAddressAs<CloseAProc>(module, "CloseA");
  traceWriteA = GetProcAddressAs<TraceWriteAProc>(module, "TraceWriteA");
  dumpWriteA = GetProcAddressAs<DumpWriteAProc>(module, "DumpWriteA");
  openW = GetProcAddressAs<OpenWProc>(module, "OpenW");
  closeW = GetProcAddressAs<CloseWProc>(module, "CloseW");
  traceWriteW = GetProcAddressAs<TraceWriteWProc>(module, "TraceWriteW");
  dumpWriteW = GetProcAddressAs<DumpWriteWProc>(module, "DumpWriteW");
  return AllBound();
}

CKvLogAPI::CKvLogAPI() : impl(new Impl()) {}

CKvLogAPI::CKvLogAPI(int load) : CKvLogAPI() {
  if (load != 0) LoadLogLibrary();
}

CKvLogAPI::~CKvLogAPI() { delete impl; }

int CKvLogAPI::IsLoaded() { return impl != nullptr && impl->IsLoaded(); }

int CKvLogAPI::LoadLogLibrary() {
  if (impl == nullptr) return 0;
  // A held module that lacks an entry point does not count as bound.
  if (impl->IsLoaded()) return impl->AllBound();

  char path[kPathBytes] = {};
  // The key is opened in the process's default registry view. The key text
  // is a constant, so nothing is allocated on the way.
  LONG read = ReadRegString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kovarin\\KvUtilities", "KvLogAPI", path, kPathBytes);
  // Expanded whatever the read gave; a path that does not fit after the
  // expansion stays as it was read.
  DoEnvironmentSubstA(path, kPathBytes);
  if (read != ERROR_SUCCESS) return 0;
  // A value of exactly 260 bytes without a terminator of its own fits the
  // buffer but is no path.
  if (path[kPathBytes - 1] != '\0') return 0;
  if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) return 0;
  return impl->BindLibrary(path);
}

int CKvLogAPI::UnloadLogLibrary() {
  if (impl == nullptr || impl->module == nullptr) return 1;
  int freed = FreeLibrary(impl->module);
  impl->Reset();
  return freed;
}

int CKvLogAPI::OpenW(const wchar_t *name) {
  if (impl == nullptr || impl->openW == nullptr) return 0;
  return impl->openW(name);
}

int CKvLogAPI::OpenA(const char *name) {
  if (impl == nullptr || impl->openA == nullptr) return 0;
  return impl->openA(name);
}

int CKvLogAPI::CloseW(const wchar_t *name) {
  if (impl == nullptr || impl->closeW == nullptr) return 0;
  return impl->closeW(name);
}

int CKvLogAPI::CloseA(const char *name) {
  if (impl == nullptr || impl->closeA == nullptr) return 0;
  return impl->closeA(name);
}

int CKvLogAPI::TraceW(const wchar_t *name, int level, const wchar_t *format, va_list args) {
  if (impl == nullptr || impl->traceWriteW == nullptr || format == nullptr) return 0;
  wchar_t line[kLineChars] = {};
  FormatLine(line, format, args);
  return impl->traceWriteW(name, level, line);
}

int CKvLogAPI::TraceA(const char *name, int level, const char *format, va_list args) {
  if (impl == nullptr || impl->traceWriteA == nullptr || format == nullptr) return 0;
  char line[kLineChars] = {};
  FormatLine(line, format, args);
  return impl->traceWriteA(name, level, line);
}

int CKvLogAPI::DumpW(const wchar_t *name, int level, int data, const wchar_t *format, va_list args) {
  if (impl == nullptr || impl->dumpWriteW == nullptr || format == nullptr) return 0;
  wchar_t line[kLineChars] = {};
  FormatLine(line, format, args);
  return impl->dumpWriteW(name, level, data, line);
}

int CKvLogAPI::DumpA(const char *name, int level, int data, const char *format, va_list args) {
  if (impl == nullptr || impl->dumpWriteA == nullptr || format == nullptr) return 0;
  char line[kLineChars] = {};
  FormatLine(line, format, args);
  return impl->dumpWriteA(name, level, data, line);
}

}  // namespace tarnwick::KVDBGOUT_NEW_WRAP
