#include "log/kv_log_api_old.h"

#include <cstddef>

namespace tarnwick::KVDBGOUT_OLD_WRAP {
namespace {

// The older interface takes source names of at most 5 characters.
template <class Char>
struct ShortName {
  explicit ShortName(const Char *name) {
    std::size_t i = 0;
    for (; name != nullptr && i < 5 && name[i] != Char(0); ++i) text[i] = name[i];
    text[i] = Char(0);
  }
  Char text[6] = {};
};

}  // namespace

template <class Char>
void OldLibrary<Char>::Bind(const char *path) {
  module = LoadLibraryA(path);
  if (module == nullptr) return;
  debugOpen = GetProcAddressAs<DebugOpenProc>(module, "DebugOpen");
  debugClose = GetProcAddressAs<DebugCloseProc>(module, "DebugClose");
  traceWrite = GetProcAddressAs<TraceWriteProc>(module, "TraceWrite");
  dumpWrite = GetProcAddressAs<DumpWriteProc>(module, "DumpWrite");
}

CKvLogAPI::Impl::~Impl() {
  if (narrow.module != nullptr) FreeLibrary(narrow.module);
  if (wide.module != nullptr) FreeLibrary(wide.module);
}

int CKvLogAPI::Impl::BindLibraries(const char *narrowPath, const char *widePath) {
  const bool narrowHeld = narrow.module != nullptr;
  const bool wideHeld = wide.module != nullptr;
  if (!narrowHeld) narrow.Bind(narrowPath);
  if (!wideHeld) wide.Bind(widePath);
  if (wideHeld || wide.Complete()) return 1;
  return narrowHeld || narrow.Complete() ? 1 : 0;
}

CKvLogAPI::CKvLogAPI() : impl(new Impl()) {}

CKvLogAPI::CKvLogAPI(int load) : CKvLogAPI() {
  if (load != 0) LoadLogLibrary();
}

CKvLogAPI::~CKvLogAPI() { delete impl; }

int CKvLogAPI::IsLoaded() { return impl != nullptr && impl->IsLoaded(); }

int CKvLogAPI::LoadLogLibrary() { return IsLoaded(); }

int CKvLogAPI::UnloadLogLibrary() {
  if (impl == nullptr) return 1;
  int result = 1;
  if (impl->narrow.module != nullptr) FreeLibrary(impl->narrow.module);
  if (impl->wide.module != nullptr) result = FreeLibrary(impl->wide.module);
  impl->Reset();
  return result;
}

int CKvLogAPI::OpenW(const wchar_t *name) {
  if (impl == nullptr || impl->wide.debugOpen == nullptr) return 0;
  return impl->wide.debugOpen(ShortName<wchar_t>(name).text);
}

int CKvLogAPI::OpenA(const char *name) {
  if (impl == nullptr || impl->narrow.debugOpen == nullptr) return 0;
  return impl->narrow.debugOpen(ShortName<char>(name).text);
}

int CKvLogAPI::CloseW(const wchar_t *name) {
  if (impl == nullptr || impl->wide.debugClose == nullptr) return 0;
  impl->wide.debugClose(ShortName<wchar_t>(name).text);
  return 1;
}

int CKvLogAPI::CloseA(const char *name) {
  if (impl == nullptr || impl->narrow.debugClose == nullptr) return 0;
  impl->narrow.debugClose(ShortName<char>(name).text);
  return 1;
}

int CKvLogAPI::TraceW(const wchar_t *name, int level, const wchar_t *format, va_list args) {
  if (impl == nullptr || impl->wide.traceWrite == nullptr) return 0;
  impl->wide.traceWrite(ShortName<wchar_t>(name).text, level, format, args);
  return 1;
}

int CKvLogAPI::TraceA(const char *name, int level, const char *format, va_list args) {
  if (impl == nullptr || impl->narrow.traceWrite == nullptr) return 0;
  impl->narrow.traceWrite(ShortName<char>(name).text, level, format, args);
  return 1;
}

int CKvLogAPI::DumpW(const wchar_t *name, int level, int data, const wchar_t *format, va_list args) {
  if (impl == nullptr || impl->wide.dumpWrite == nullptr) return 0;
  impl->wide.dumpWrite(ShortName<wchar_t>(name).text, level, data, format, args);
  return 1;
}

int CKvLogAPI::DumpA(const char *name, int level, int data, const char *format, va_list args) {
  if (impl == nullptr || impl->narrow.dumpWrite == nullptr) return 0;
  impl->narrow.dumpWrite(ShortName<char>(name).text, level, data, format, args);
  return 1;
}

}  // namespace tarnwick::KVDBGOUT_OLD_WRAP
