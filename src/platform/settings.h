// The library's own settings. Each is read when it is needed, so a change of
// the settings takes effect at the next call that uses it.
#ifndef TARNWICK_PLATFORM_SETTINGS_H
#define TARNWICK_PLATFORM_SETTINGS_H

#include <string>

namespace tarnwick::settings {

// Read community of Init handles and snmp_init.
std::string DefaultReadCommunity();

}  // namespace tarnwick::settings

#endif
