// The binding of the current log library interface: one library with eight
// entry points, narrow and wide, whose path is the registry value "KvLogAPI"
// of HKEY_LOCAL_MACHINE "SOFTWARE\Kovarin\KvUtilities".
#ifndef TARNWICK_LOG_KV_LOG_API_NEW_H
#define TARNWICK_LOG_KV_LOG_API_NEW_H

#include "log/ikv_log.h"
#include "platform/module.h"

namespace tarnwick::KVDBGOUT_NEW_WRAP {

// The library's entry points. The log library exports them with C linkage
// and the platform's default calling convention.
using OpenAProc = int (*)(const char *name);
using CloseAProc = int (*)(const char *name);
using TraceWriteAProc = int (*)(const char *name, int level, const char *text);
using DumpWriteAProc = int (*)(const char *name, int level, int data, const char *text);
using OpenWProc = int (*)(const wchar_t *name);
using CloseWProc = int (*)(const wchar_t *name);
using TraceWriteWProc = int (*)(const wchar_t *name, int level, const wchar_t *text);
using DumpWriteWProc = int (*)(const wchar_t *name, int level, int data, const wchar_t *text);

class CKvLogAPI : public IKvLogAPI {
 public:
  // The loaded module and its entry points; all null until bound.
  struct Bound {
    HMODULE module = nullptr;
    OpenAProc openA = nullptr;
    CloseAProc closeA = nullptr;
    TraceWriteAProc traceWriteA = nullptr;
    DumpWriteAProc dumpWriteA = nullptr;
    OpenWProc openW = nullptr;
    CloseWProc closeW = nullptr;
    TraceWriteWProc traceWriteW = nullptr;
    DumpWriteWProc dumpWriteW = nullptr;
  };
  class Impl : public Bound {
   public:
    Impl() = default;
    virtual ~Impl();  // frees the module it holds
    Impl(const Impl &) = delete;
    Impl &operator=(const Impl &) = delete;

    void Reset() { static_cast<Bound &>(*this) = Bound{}; }
    int IsLoaded() const { return module != nullptr; }
    // Loads the library at path and looks up the eight entry points: 1 when
    // all eight are there. A library that lacks one stays loaded until the
    // Impl goes; its missing entry points stay null.
    int BindLibrary(const char *path);
    // All eight entry points found.
    int AllBound() const;
  };

  // Loads nothing.
  CKvLogAPI();
  // Runs LoadLogLibrary at once when load is non-zero.
  explicit CKvLogAPI(int load);
  ~CKvLogAPI() override;
  CKvLogAPI(const CKvLogAPI &) = delete;
  CKvLogAPI &operator=(const CKvLogAPI &) = delete;

  // Non-zero while a module is held.
  int IsLoaded() override;
  // Reads the library's path from the registry, expands environment
  // references in it, and binds the library there: 1 bound, else 0.
  int LoadLogLibrary() override;
  // 1 when no module is held; else frees it and returns the free's result.
  int UnloadLogLibrary() override;

  // Each call returns its entry point's result, or 0 (calling nothing) when
  // that entry point is not bound. Trace and Dump format the line first:
  // at most 1023 characters, always terminated, a longer line cut.
  int OpenW(const wchar_t *name) override;
  int OpenA(const char *name) override;
  int CloseW(const wchar_t *name) override;
  int CloseA(const char *name) override;
  int TraceW(const wchar_t *name, int level, const wchar_t *format, va_list args) override;
  int TraceA(const char *name, int level, const char *format, va_list args) override;
  int DumpW(const wchar_t *name, int level, int data, const wchar_t *format, va_list args) override;
  int DumpA(const char *name, int level, int data, const char *format, va_list args) override;

 private:
  Impl *impl;
};

}  // namespace tarnwick::KVDBGOUT_NEW_WRAP

#endif
