#include "log/kv_log_api_old.h"

#include <cstddef>

namespace tarnwick::KVDBGOUT_OLD_WRAP {
namespace {

template <class Proc>
Proc Lookup(HMODULE module, const char *name) {
  return reinterpret_cast<Proc>(GetProcAddress(module, name));
}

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

CKvLogAPI::Impl::Impl() { Reset(); }

CKvLogAPI::Impl::~Impl() {
  if (narrowModule != nullptr) FreeLibrary(narrowModule);
  if (wideModule != nullptr) FreeLibrary(wideModule);
  Reset();
}

void CKvLogAPI::Impl::Reset() {
  narrowModule = nullptr;
  wideModule = nullptr;
  debugOpenA = nullptr;
  debugCloseA = nullptr;
  traceWriteA = nullptr;
  dumpWriteA = nullptr;
  debugOpenW = nullptr;
  debugCloseW = nullptr;
  traceWriteW = nullptr;
  dumpWriteW = nullptr;
}

int CKvLogAPI::Impl::BindLibraries(const char *narrowPath, const char *widePath) {
  const bool narrowHeld = narrowModule != nullptr;
  const bool wideHeld = wideModule != nullptr;
  if (!narrowHeld) {
    narrowModule = LoadLibraryA(narrowPath);
    if (narrowModule != nullptr) {
      debugOpenA = Lookup<DebugOpenAProc>(narrowModule, "DebugOpen");
      debugCloseA = Lookup<DebugCloseAProc>(narrowModule, "DebugClose");
      traceWriteA = Lookup<TraceWriteAProc>(narrowModule, "TraceWrite");
      dumpWriteA = Lookup<DumpWriteAProc>(narrowModule, "DumpWrite");
    }
  }
  if (!wideHeld) {
    wideModule = LoadLibraryA(widePath);
    if (wideModule != nullptr) {
      debugOpenW = Lookup<DebugOpenWProc>(wideModule, "DebugOpen");
      debugCloseW = Lookup<DebugCloseWProc>(wideModule, "DebugClose");
      traceWriteW = Lookup<TraceWriteWProc>(wideModule, "TraceWrite");
      dumpWriteW = Lookup<DumpWriteWProc>(wideModule, "DumpWrite");
    }
  }
  if (wideHeld || (debugOpenW && debugCloseW && traceWriteW && dumpWriteW)) return 1;
  return narrowHeld || (debugOpenA && debugCloseA && traceWriteA && dumpWriteA) ? 1 : 0;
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
  if (impl->narrowModule != nullptr) FreeLibrary(impl->narrowModule);
  if (impl->wideModule != nullptr) result = FreeLibrary(impl->wideModule);
  impl->Reset();
  return result;
}

int CKvLogAPI::OpenW(const wchar_t *name) {
  if (impl == nullptr || impl->debugOpenW == nullptr) return 0;
  return impl->debugOpenW(ShortName<wchar_t>(name).text);
}

int CKvLogAPI::OpenA(const char *name) {
  if (impl == nullptr || impl->debugOpenA == nullptr) return 0;
  return impl->debugOpenA(ShortName<char>(name).text);
}

int CKvLogAPI::CloseW(const wchar_t *name) {
  if (impl == nullptr || impl->debugCloseW == nullptr) return 0;
  impl->debugCloseW(ShortName<wchar_t>(name).text);
  return 1;
}

int CKvLogAPI::CloseA(const char *name) {
  if (impl == nullptr || impl->debugCloseA == nullptr) return 0;
  impl->debugCloseA(ShortName<char>(name).text);
  return 1;
}

int CKvLogAPI::TraceW(const wchar_t *name, int level, const wchar_t *format, va_list args) {
  if (impl == nullptr || impl->traceWriteW == nullptr) return 0;
  impl->traceWriteW(ShortName<wchar_t>(name).text, level, format, args);
  return 1;
}

int CKvLogAPI::TraceA(const char *name, int level, const char *format, va_list args) {
  if (impl == nullptr || impl->traceWriteA == nullptr) return 0;
  impl->traceWriteA(ShortName<char>(name).text, level, format, args);
  return 1;
}

int CKvLogAPI::DumpW(const wchar_t *name, int level, int data, const wchar_t *format, va_list args) {
  if (impl == nullptr || impl->dumpWriteW == nullptr) return 0;
  impl->dumpWriteW(ShortName<wchar_t>(name).text, level, data, format, args);
  return 1;
}

int CKvLogAPI::DumpA(const char *name, int level, int data, const char *format, va_list args) {
  if (impl == nullptr || impl->dumpWriteA == nullptr) return 0;
  impl->dumpWriteA(ShortName<char>(name).text, level, data, format, args);
  return 1;
}

}  // namespace tarnwick::KVDBGOUT_OLD_WRAP
