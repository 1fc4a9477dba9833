#include "platform/settings.h"

namespace tarnwick::settings {

// The built-in default is the community every SNMPv1 agent ships with.
std::string DefaultReadCommunity() { return "public"; }

}  // namespace tarnwick::settings
