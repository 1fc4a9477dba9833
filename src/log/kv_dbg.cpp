#include "log/kv_dbg.h"

#include "platform/load_order.h"

namespace tarnwick {

// Built after the application object, so their registry look-up and the
// loading of the log library happen at load time.
TW_PROCESS_OBJECT(TW_LOAD_ORDER_DBGOUT_A) CKvDbgOutA theDbgOutA;
TW_PROCESS_OBJECT(TW_LOAD_ORDER_DBGOUT_W) CKvDbgOutW theDbgOutW;

int KvDbgOpenA(const char *name) { return name != nullptr ? theDbgOutA.Open(name) : 0; }

void KvDbgCloseA() { theDbgOutA.Close(); }

int KvDbgIsOpenA() { return theDbgOutA.IsOpen(); }

void KvDbgTraceVA(int level, const char *format, va_list args) {
  if (format != nullptr) theDbgOutA.TraceV(level, format, args);
}

void KvDbgTraceA(int level, const char *format, ...) {
  if (format == nullptr) return;
  va_list args;
  va_start(args, format);
  KvDbgTraceVA(level, format, args);
  va_end(args);
}

void KvDbgDumpVA(int level, int data, const char *format, va_list args) {
  if (level != 0 && data != 0 && format != nullptr) theDbgOutA.DumpV(level, data, format, args);
}

void KvDbgDumpA(int level, int data, const char *format, ...) {
  if (level == 0 || data == 0 || format == nullptr) return;
  va_list args;
  va_start(args, format);
  KvDbgDumpVA(level, data, format, args);
  va_end(args);
}

int KvDbgOpenW(const wchar_t *name) { return name != nullptr ? theDbgOutW.Open(name) : 0; }

void KvDbgCloseW() { theDbgOutW.Close(); }

int KvDbgIsOpenW() { return theDbgOutW.IsOpen(); }

void KvDbgTraceVW(int level, const wchar_t *format, va_list args) {
  if (format != nullptr) theDbgOutW.TraceV(level, format, args);
}

void KvDbgTraceW(int level, const wchar_t *format, ...) {
  if (format == nullptr) return;
  va_list args;
  va_start(args, format);
  KvDbgTraceVW(level, format, args);
  va_end(args);
}

void KvDbgDumpVW(int level, int data, const wchar_t *format, va_list args) {
  if (level != 0 && data != 0 && format != nullptr) theDbgOutW.DumpV(level, data, format, args);
}

void KvDbgDumpW(int level, int data, const wchar_t *format, ...) {
  if (level == 0 || data == 0 || format == nullptr) return;
  va_list args;
  va_start(args, format);
  KvDbgDumpVW(level, data, format, args);
  va_end(args);
}

}  // namespace tarnwick
