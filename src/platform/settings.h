// The library's own settings, values of HKEY_LOCAL_MACHINE\SOFTWARE\Kovarin\Tarnwick.
// Each is read when it is needed, so a change takes effect at the next call
// that uses it; a value that is missing, of another type or unreadable takes
// its default.
#ifndef TARNWICK_PLATFORM_SETTINGS_H
#define TARNWICK_PLATFORM_SETTINGS_H

#include <string>

namespace tarnwick::settings {

// "DefaultReadCommunity" (REG_SZ, default public): the read community of
// Init handles and snmp_init.
std::string DefaultReadCommunity();
// "IpxTunnelPeer" (REG_SZ, default 127.0.0.1:213): host and UDP port of the
// peer that carries IPX datagrams over UDP.
std::string IpxTunnelPeer();
// "CertificateAuthorityFile" (REG_SZ, default none): PEM file of CAs trusted
// for device certificates besides the system store; empty when unset.
std::string CertificateAuthorityFile();
// "VerifyDeviceCertificate" (REG_DWORD, default 1): false accepts any device
// certificate.
bool VerifyDeviceCertificate();

}  // namespace tarnwick::settings

#endif
