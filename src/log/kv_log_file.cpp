#include "log/kv_log_file.h"

#include <cstddef>
#include <memory>

namespace tarnwick::log_detail {
namespace {

int ApiOpen(IKvLogAPI &api, const char *name) { return api.OpenA(name); }
int ApiOpen(IKvLogAPI &api, const wchar_t *name) { return api.OpenW(name); }
int ApiClose(IKvLogAPI &api, const char *name) { return api.CloseA(name); }
int ApiClose(IKvLogAPI &api, const wchar_t *name) { return api.CloseW(name); }
int ApiTrace(IKvLogAPI &api, const char *name, int level, const char *format, va_list args) {
  return api.TraceA(name, level, format, args);
}
int ApiTrace(IKvLogAPI &api, const wchar_t *name, int level, const wchar_t *format, va_list args) {
  return api.TraceW(name, level, format, args);
}
int ApiDump(IKvLogAPI &api, const char *name, int level, int data, const char *format, va_list args) {
  return api.DumpA(name, level, data, format, args);
}
int ApiDump(IKvLogAPI &api, const wchar_t *name, int level, int data, const wchar_t *format, va_list args) {
  return api.DumpW(name, level, data, format, args);
}

}  // namespace

template <class Interface, class Char, class Binding>
CountedLogFile<Interface, Char, Binding>::CountedLogFile() noexcept : api(nullptr), name{}, openCount(0) {
  try {
    std::unique_ptr<IKvLogAPI> binding(new Binding());
    if (binding->LoadLogLibrary() != 0) api = binding.release();
  } catch (...) {
    // Out of memory on the way: the log file stays without a binding, which
    // leaves logging off, as any other failure to bind does.
  }
}

template <class Interface, class Char, class Binding>
CountedLogFile<Interface, Char, Binding>::CountedLogFile(IKvLogAPI *adopted) noexcept
    : api(adopted), name{}, openCount(0) {}

template <class Interface, class Char, class Binding>
CountedLogFile<Interface, Char, Binding>::~CountedLogFile() {
  delete api;
  api = nullptr;
  openCount = 0;
}

template <class Interface, class Char, class Binding>
int CountedLogFile<Interface, Char, Binding>::IsLoaded() {
  return api != nullptr && api->IsLoaded() != 0;
}

template <class Interface, class Char, class Binding>
int CountedLogFile<Interface, Char, Binding>::IsOpen() {
  return IsLoaded() != 0 && openCount > 0;
}

template <class Interface, class Char, class Binding>
int CountedLogFile<Interface, Char, Binding>::Open(const Char *source) {
  if (source == nullptr || api == nullptr) return 0;
  if (openCount != 0) {
    ++openCount;
    return 0;
  }
  std::size_t i = 0;
  for (; i < 5 && source[i] != Char(0); ++i) name[i] = source[i];
  name[i] = Char(0);
  // The library gets the name as the caller wrote it, uncut.
  int result = ApiOpen(*api, source);
  if (result != 0) openCount = 1;
  return result;
}

template <class Interface, class Char, class Binding>
int CountedLogFile<Interface, Char, Binding>::Close() {
  if (api == nullptr || openCount <= 0) return 0;
  if (--openCount > 0) return 0;
  int result = ApiClose(*api, name);
  openCount = 0;
  return result;
}

template <class Interface, class Char, class Binding>
int CountedLogFile<Interface, Char, Binding>::TraceV(int level, const Char *format, va_list args) {
  if (api == nullptr) return 0;
  return ApiTrace(*api, name, level, format, args);
}

template <class Interface, class Char, class Binding>
int CountedLogFile<Interface, Char, Binding>::DumpV(int level, int data, const Char *format, va_list args) {
  if (api == nullptr) return 0;
  return ApiDump(*api, name, level, data, format, args);
}

template class CountedLogFile<IKvLogFileA, char, KVDBGOUT_NEW_WRAP::CKvLogAPI>;
template class CountedLogFile<IKvLogFileW, wchar_t, KVDBGOUT_NEW_WRAP::CKvLogAPI>;
template class CountedLogFile<IKvLogFileA, char, KVDBGOUT_OLD_WRAP::CKvLogAPI>;
template class CountedLogFile<IKvLogFileW, wchar_t, KVDBGOUT_OLD_WRAP::CKvLogAPI>;

}  // namespace tarnwick::log_detail
