// Registry stand-in: HKEY_LOCAL_MACHINE, read only, from a text file in the
// format the registry editor exports (see registry_file.h). The file is
// named by the environment variable TARNWICK_REGISTRY, else
// /etc/tarnwick/registry.reg, and is read anew at every key open, so an
// edit takes effect at the next open (it is parsed again only when its
// bytes changed). A missing, unreadable or malformed file, a path that is
// no regular file, a file above the size bound and one that someone but
// root or this process's user could change (registry_file.h) never fail the
// library: the keys it does not define are missing. Keys may be opened on
// several threads at once.
//
// The calls keep the Windows results that the library's code looks at:
//  - key and value names compare case-insensitively (ASCII letters);
//  - a null or empty value name is the key's default value ("@" in the file);
//  - RegQueryValueExA reports the type through `type` when it is not null;
//    with null `data` it only reports the size; a buffer smaller than the
//    value gives ERROR_MORE_DATA with the size needed and writes no data;
//    a REG_SZ value's data includes its terminating NUL;
//  - text values are handed out as narrow text, UTF-8.
#ifndef TARNWICK_PLATFORM_REGISTRY_H
#define TARNWICK_PLATFORM_REGISTRY_H

#include "platform/win_errors.h"
#include "platform/win_types.h"

namespace tarnwick {

struct RegistryKey;  // an open key; only this stand-in looks inside
using HKEY = RegistryKey *;
using REGSAM = DWORD;

// The predefined root; it is always open and closing it does nothing.
extern const HKEY HKEY_LOCAL_MACHINE;

// Access rights. Nothing is ever written, so the access asked is not checked.
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_READ = 0x20019;  // read control with the three above

// Results: ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, ERROR_INVALID_HANDLE,
// ERROR_INVALID_PARAMETER and ERROR_MORE_DATA of platform/win_errors.h.

// Value types.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
constexpr DWORD REG_LINK = 6;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

// Opens `subKey` (null or empty: `key` itself) below `key`. On success
// *result is a new handle for RegCloseKey; on failure it is null and the
// result is ERROR_FILE_NOT_FOUND for a key the file does not define (a key
// exists when the file has a section for it or for a key below it).
// `options` and `access` are not looked at.
LONG RegOpenKeyExA(HKEY key, const char *subKey, DWORD options, REGSAM access, HKEY *result);

// Reads value `name` of `key` as of the moment the key was opened.
// *size is the buffer size on entry and the value's size on return (also
// with ERROR_MORE_DATA); `reserved` must be null. ERROR_FILE_NOT_FOUND for
// a value the key does not have; ERROR_INVALID_PARAMETER for data without
// size or a non-null `reserved`.
LONG RegQueryValueExA(HKEY key, const char *name, DWORD *reserved, DWORD *type, BYTE *data, DWORD *size);

LONG RegCloseKey(HKEY key);

}  // namespace tarnwick

#endif
