#include "log/kv_dbg.h"

#include "platform/load_order.h"

namespace tarnwick {

// Built after the application object, so their registry look-up and the
// loading of the log library happen at load time.
TW_PROCESS_OBJECT(TW_LOAD_ORDER_DBGOUT_A) CKvDbgOutA theDbgOutA;
TW_PROCESS_OBJECT(TW_LOAD_ORDER_DBGOUT_W) CKvDbgOutW theDbgOutW;

// The objects test names, formats, levels and data themselves, so each
// function only forwards.

int KvDbgOpenA(const char *name) { return theDbgOutA.Open(name); }
void KvDbgCloseA() { theDbgOutA.Close(); }
int KvDbgIsOpenA() { return theDbgOutA.IsOpen(); }
void KvDbgTraceVA(int level, const char *format, va_list args) { theDbgOutA.TraceV(level, format, args); }
void KvDbgDumpVA(int level, int data, const char *format, va_list args) {
  theDbgOutA.DumpV(level, data, format, args);
}

void KvDbgTraceA(int level, const char *format, ...) {
  va_list args;
  va_start(args, format);
  theDbgOutA.TraceV(level, format, args);
  va_end(args);
}

void KvDbgDumpA(int level, int data, const char *format, ...) {
  va_list args;
  va_start(args, format);
  theDbgOutA.DumpV(level, data, format, args);
  va_end(args);
}

int KvDbgOpenW(const wchar_t *name) { return theDbgOutW.Open(name); }
void KvDbgCloseW() { theDbgOutW.Close(); }
int KvDbgIsOpenW() { return theDbgOutW.IsOpen(); }
void KvDbgTraceVW(int level, const wchar_t *format, va_list args) { theDbgOutW.TraceV(level, format, args); }
void KvDbgDumpVW(int level, int data, const wchar_t *format, va_list args) {
  theDbgOutW.DumpV(level, data, format, args);
}

void KvDbgTraceW(int level, const wchar_t *format, ...) {
  va_list args;
  va_start(args, format);
  theDbgOutW.TraceV(level, format, args);
  va_end(args);
}

void KvDbgDumpW(int level, int data, const wchar_t *format, ...) {
  va_list args;
  va_start(args, format);
  theDbgOutW.DumpV(level, data, format, args);
  va_end(args);
}

}  // namespace tarnwick
