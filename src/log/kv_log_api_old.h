// The binding of the older log library interface: a narrow and a wide
// library, each with DebugOpen, DebugClose, TraceWrite and DumpWrite, which
// take the format and its arguments unformatted. Nothing supplies the two
// paths, so every binding of this kind stays unbound: it is the silent
// fallback of the debug-output objects when the current interface cannot be
// bound.
#ifndef TARNWICK_LOG_KV_LOG_API_OLD_H
#define TARNWICK_LOG_KV_LOG_API_OLD_H

#include "log/ikv_log.h"
#include "platform/module.h"

namespace tarnwick::KVDBGOUT_OLD_WRAP {

// One library of the older interface: the narrow one or the wide one, Char
// its text unit. All null until bound.
template <class Char>
struct OldLibrary {
  using DebugOpenProc = int (*)(const Char *name);
  using DebugCloseProc = int (*)(const Char *name);
  using TraceWriteProc = int (*)(const Char *name, int level, const Char *format, va_list args);
  using DumpWriteProc = int (*)(const Char *name, int level, int data, const Char *format, va_list args);

  // Loads the library at path and looks up its four entry points.
  void Bind(const char *path);
  // All four entry points found.
  bool Complete() const { return debugOpen && debugClose && traceWrite && dumpWrite; }

  HMODULE module = nullptr;
  DebugOpenProc debugOpen = nullptr;
  DebugCloseProc debugClose = nullptr;
  TraceWriteProc traceWrite = nullptr;
  DumpWriteProc dumpWrite = nullptr;
};

class CKvLogAPI : public IKvLogAPI {
 public:
  class Impl {
   public:
    Impl() = default;
    virtual ~Impl();  // frees each module it holds
    Impl(const Impl &) = delete;
    Impl &operator=(const Impl &) = delete;

    void Reset() {
      narrow = {};
      wide = {};
    }
    int IsLoaded() const { return narrow.module != nullptr || wide.module != nullptr; }
    // Loads each library not yet held and looks up its four entry points.
    // 1 when the wide set is complete or a wide module was already held;
    // else 1 only when the same holds for the narrow set.
    int BindLibraries(const char *narrowPath, const char *widePath);

    OldLibrary<char> narrow;
    OldLibrary<wchar_t> wide;
  };

  CKvLogAPI();
  explicit CKvLogAPI(int load);
  ~CKvLogAPI() override;
  CKvLogAPI(const CKvLogAPI &) = delete;
  CKvLogAPI &operator=(const CKvLogAPI &) = delete;

  int IsLoaded() override;
  // Looks nothing up: answers as IsLoaded.
  int LoadLogLibrary() override;
  // Frees both modules: 1 when no wide module was held, else the result of
  // freeing it.
  int UnloadLogLibrary() override;

  // 0 when the entry point is not bound; else the entry point is called with
  // the name cut to 5 characters. Open returns DebugOpen's result, the
  // others 1.
  int OpenW(const wchar_t *name) override;
  int OpenA(const char *name) override;
  int CloseW(const wchar_t *name) override;
  int CloseA(const char *name) override;
  int TraceW(const wchar_t *name, int level, const wchar_t *format, va_list args) override;
  int TraceA(const char *name, int level, const char *format, va_list args) override;
  int DumpW(const wchar_t *name, int level, int data, const wchar_t *format, va_list args) override;
  int DumpA(const char *name, int level, int data, const char *format, va_list args) override;

  // Nothing in the library calls BindLibraries; whoever binds the older
  // interface (the tests) does it through the Impl.
  Impl *GetImpl() { return impl; }

 private:
  Impl *impl;
};

}  // namespace tarnwick::KVDBGOUT_OLD_WRAP

#endif
