// ReadIpPrior: reads the administrator's IPv6 preference from the registry.
#ifndef TARNWICK_NET_READ_IP_PRIOR_H
#define TARNWICK_NET_READ_IP_PRIOR_H

namespace tarnwick {

// The IPv6 preference.
constexpr int kIpv6Off = 0;        // only IPv4 addresses are used
constexpr int kIpv6After = 1;      // IPv4 addresses first, then IPv6
constexpr int kIpv6First = 2;      // IPv6 addresses first, then IPv4

class ReadIpPrior {
 public:
  virtual ~ReadIpPrior() = default;

  // Always 0. *preference: kIpv6Off unless the key
  // HKEY_LOCAL_MACHINE\Software\Kovarin\IPv6Setting\Setting has a non-zero
  // "Enable IPv6" and a readable "Priority on IPv6"; then kIpv6First when
  // the priority is exactly 1, else kIpv6After. Each value is read as up to
  // four bytes, low byte first, whatever its type; a longer value is
  // unreadable. The registry is read at every call.
  int ReadIpv6Preference(int *preference);
};

}  // namespace tarnwick

#endif
