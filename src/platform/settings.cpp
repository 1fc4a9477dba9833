#include "platform/settings.h"

#include <vector>

#include "platform/registry.h"

namespace tarnwick::settings {
namespace {

constexpr char kKey[] = "SOFTWARE\\Kovarin\\Tarnwick";

// The value's bytes when the key has it with the type asked for.
bool ReadValue(const char *name, DWORD wantedType, std::vector<BYTE> *data) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
  DWORD type = REG_NONE;
  DWORD size = 0;
  bool ok = RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == wantedType;
  if (ok) {
    data->assign(size, 0);
    ok = RegQueryValueExA(key, name, nullptr, nullptr, data->data(), &size) == ERROR_SUCCESS;
    data->resize(size);
  }
  RegCloseKey(key);
  return ok;
}

// A REG_SZ value up to its first NUL (a value stored without one is taken whole).
std::string ReadText(const char *name, const char *fallback) {
  std::vector<BYTE> data;
  if (!ReadValue(name, REG_SZ, &data)) return fallback;
  std::string text(data.begin(), data.end());
  return text.substr(0, text.find('\0'));
}

}  // namespace

std::string DefaultReadCommunity() { return ReadText("DefaultReadCommunity", "public"); }
std::string IpxTunnelPeer() { return ReadText("IpxTunnelPeer", "127.0.0.1:213"); }
std::string CertificateAuthorityFile() { return ReadText("CertificateAuthorityFile", ""); }

bool VerifyDeviceCertificate() {
  std::vector<BYTE> data;
  if (!ReadValue("VerifyDeviceCertificate", REG_DWORD, &data) || data.size() != 4) return true;
  return (data[0] | data[1] | data[2] | data[3]) != 0;
}

}  // namespace tarnwick::settings
