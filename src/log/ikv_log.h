// The two interfaces of the log facade's lower layers.
//
// IKvLogAPI is a binding of an external log library: it loads the library,
// looks up its entry points and calls them, formatting each line first.
// IKvLogFileA and IKvLogFileW are log files over a binding: each keeps the
// name of one log source and counts its opens, so that only the first open
// and the balancing last close reach the library.
//
// Levels and dump data are 32-bit values that reach the library unchanged.
// Wide text is wchar_t; wide formats follow the platform's wide formatter,
// in which %ls takes wide text and %s narrow text.
#ifndef TARNWICK_LOG_IKV_LOG_H
#define TARNWICK_LOG_IKV_LOG_H

#include <cstdarg>

namespace tarnwick {

class IKvLogAPI {
 public:
  virtual ~IKvLogAPI() = default;
  virtual int IsLoaded() = 0;
  virtual int LoadLogLibrary() = 0;
  virtual int UnloadLogLibrary() = 0;
  virtual int OpenW(const wchar_t *name) = 0;
  virtual int OpenA(const char *name) = 0;
  virtual int CloseW(const wchar_t *name) = 0;
  virtual int CloseA(const char *name) = 0;
  virtual int TraceW(const wchar_t *name, int level, const wchar_t *format, va_list args) = 0;
  virtual int TraceA(const char *name, int level, const char *format, va_list args) = 0;
  virtual int DumpW(const wchar_t *name, int level, int data, const wchar_t *format, va_list args) = 0;
  virtual int DumpA(const char *name, int level, int data, const char *format, va_list args) = 0;
};

class IKvLogFileA {
 public:
  virtual ~IKvLogFileA() = default;
  virtual int IsLoaded() = 0;
  virtual int IsOpen() = 0;
  virtual int Open(const char *name) = 0;
  virtual int Close() = 0;
  virtual int TraceV(int level, const char *format, va_list args) = 0;
  virtual int DumpV(int level, int data, const char *format, va_list args) = 0;
};

class IKvLogFileW {
 public:
  virtual ~IKvLogFileW() = default;
  virtual int IsLoaded() = 0;
  virtual int IsOpen() = 0;
  virtual int Open(const wchar_t *name) = 0;
  virtual int Close() = 0;
  virtual int TraceV(int level, const wchar_t *format, va_list args) = 0;
  virtual int DumpV(int level, int data, const wchar_t *format, va_list args) = 0;
};

}  // namespace tarnwick

#endif
