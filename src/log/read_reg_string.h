// One registry read of the log facade: a value of a key as text.
#ifndef TARNWICK_LOG_READ_REG_STRING_H
#define TARNWICK_LOG_READ_REG_STRING_H

#include "platform/registry.h"

namespace tarnwick {

// Opens keyText below root for reading, queries valueName into buffer (at
// most size bytes; the value's type is not looked at) and closes the key.
// 0 on success, else the registry's error code of the open or the query
// (ERROR_MORE_DATA when the value does not fit). The buffer receives the
// value's bytes as stored: it is terminated only when the value is.
LONG ReadRegString(HKEY root, const char *keyText, const char *valueName, char *buffer, DWORD size);

}  // namespace tarnwick

#endif
