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

using DebugOpenAProc = int (*)(const char *name);
using DebugCloseAProc = int (*)(const char *name);
using TraceWriteAProc = int (*)(const char *name, int level, const char *format, va_list args);
using DumpWriteAProc = int (*)(const char *name, int level, int data, const char *format, va_list args);
using DebugOpenWProc = int (*)(const wchar_t *name);
using DebugCloseWProc = int (*)(const wchar_t *name);
using TraceWriteWProc = int (*)(const wchar_t *name, int level, const wchar_t *format, va_list args);
using DumpWriteWProc = int (*)(const wchar_t *name, int level, int data, const wchar_t *format, va_list args);

class CKvLogAPI : public IKvLogAPI {
 public:
  class Impl {
   public:
    Impl();
    virtual ~Impl();  // frees each module it holds
    Impl(const Impl &) = delete;
    Impl &operator=(const Impl &) = delete;

    void Reset();
    int IsLoaded() const { return narrowModule != nullptr || wideModule != nullptr; }
    // Loads each library not yet held and looks up its four entry points.
    // 1 when the wide set is complete or a wide module was already held;
    // else 1 only when the same holds for the narrow set.
    int BindLibraries(const char *narrowPath, const char *widePath);

    HMODULE narrowModule;
    HMODULE wideModule;
    DebugOpenAProc debugOpenA;
    DebugCloseAProc debugCloseA;
    TraceWriteAProc traceWriteA;
    DumpWriteAProc dumpWriteA;
    DebugOpenWProc debugOpenW;
    DebugCloseWProc debugCloseW;
    TraceWriteWProc traceWriteW;
    DumpWriteWProc dumpWriteW;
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
