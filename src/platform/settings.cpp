#include "platform/settings.h"

namespace tarnwick::settings {

// Until the settings are read from the registry file, every setting has its
// built-in default.
std::string DefaultReadCommunity() { return "public"; }
std::string IpxTunnelPeer() { return "127.0.0.1:213"; }
std::string CertificateAuthorityFile() { return std::string(); }
bool VerifyDeviceCertificate() { return true; }

}  // namespace tarnwick::settings
