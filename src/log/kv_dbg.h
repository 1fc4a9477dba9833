// The process-wide debug-output objects and the free functions over them.
// Both objects are built when the library loads (each then holds its own
// load of the log library, when one is configured) and destroyed when it
// unloads. Nothing in the library calls these functions and none is
// exported; none of them opens a source by itself. Not synchronised.
#ifndef TARNWICK_LOG_KV_DBG_H
#define TARNWICK_LOG_KV_DBG_H

#include <cstdarg>

#include "log/kv_dbg_out.h"

namespace tarnwick {

extern CKvDbgOutA theDbgOutA;
extern CKvDbgOutW theDbgOutW;

// Open of theDbgOutA; 0 for a null name.
int KvDbgOpenA(const char *name);
void KvDbgCloseA();
int KvDbgIsOpenA();
// Nothing for a null format.
void KvDbgTraceVA(int level, const char *format, va_list args);
void KvDbgTraceA(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Nothing unless level, data and format are all non-zero.
void KvDbgDumpVA(int level, int data, const char *format, va_list args);
void KvDbgDumpA(int level, int data, const char *format, ...) __attribute__((format(printf, 3, 4)));

// The same over theDbgOutW.
int KvDbgOpenW(const wchar_t *name);
void KvDbgCloseW();
int KvDbgIsOpenW();
void KvDbgTraceVW(int level, const wchar_t *format, va_list args);
void KvDbgTraceW(int level, const wchar_t *format, ...);
void KvDbgDumpVW(int level, int data, const wchar_t *format, va_list args);
void KvDbgDumpW(int level, int data, const wchar_t *format, ...);

}  // namespace tarnwick

#endif
