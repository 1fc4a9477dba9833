#include "platform/registry.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/registry_file.h"

namespace tarnwick {

struct RegistryKey {
  std::string path;                                  // below HKEY_LOCAL_MACHINE
  std::shared_ptr<const RegistryContents> contents;  // the file as it was at the open
  const RegistryValues *values = nullptr;            // the key's, within contents
};

namespace {

constexpr char kDefaultFile[] = "/etc/tarnwick/registry.reg";

// Only its address is used: the root is read from the file at each query,
// and its members are never touched, so it may be used before the
// process-wide objects are built.
RegistryKey g_localMachine;

// An empty TARNWICK_REGISTRY counts as unset.
const char *RegistryFilePath() {
  const char *path = std::getenv("TARNWICK_REGISTRY");
  return (path && *path) ? path : kDefaultFile;
}

}  // namespace

const HKEY HKEY_LOCAL_MACHINE = &g_localMachine;

LONG RegOpenKeyExA(HKEY key, const char *subKey, DWORD, REGSAM, HKEY *result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  if (!key) return ERROR_INVALID_HANDLE;
  auto opened = std::make_unique<RegistryKey>();
  if (key != HKEY_LOCAL_MACHINE) opened->path = key->path;
  if (subKey && *subKey) {
    if (!opened->path.empty()) opened->path += '\\';
    opened->path += subKey;
  }
  opened->contents = ReadRegistryFile(RegistryFilePath());
  opened->values = opened->contents->Key(opened->path);
  if (!opened->values) return ERROR_FILE_NOT_FOUND;
  *result = opened.release();
  return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, const char *name, DWORD *reserved, DWORD *type, BYTE *data, DWORD *size) {
  if (!key) return ERROR_INVALID_HANDLE;
  if (reserved || (data && !size)) return ERROR_INVALID_PARAMETER;

  std::shared_ptr<const RegistryContents> root;
  const RegistryValues *values = key->values;
  if (key == HKEY_LOCAL_MACHINE) {
    root = ReadRegistryFile(RegistryFilePath());
    values = root->Key("");
  }

  const RegistryValue *found = RegistryContents::Value(*values, name ? name : "");
  if (!found) return ERROR_FILE_NOT_FOUND;

  if (type) *type = found->type;
  const DWORD needed = static_cast<DWORD>(found->data.size());
  if (!size) return ERROR_SUCCESS;
  const DWORD available = *size;
  *size = needed;
  if (!data) return ERROR_SUCCESS;
  if (available < needed) return ERROR_MORE_DATA;
  std::memcpy(data, found->data.data(), needed);
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
  if (!key) return ERROR_INVALID_HANDLE;
  if (key != HKEY_LOCAL_MACHINE) delete key;
  return ERROR_SUCCESS;
}

}  // namespace tarnwick
