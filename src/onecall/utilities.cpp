#include "onecall/utilities.h"

#include <algorithm>
#include <cstring>

#include "onecall/one_call_result.h"
#include "platform/sockets.h"

namespace tarnwick {
namespace {

constexpr int kHostNameLength = 255;

}  // namespace

int GetMyIPAddressImpl(char *buffer, int entrySize, int maxCount) {
  char name[kHostNameLength + 1] = {};
  if (winsock::gethostname(name, kHostNameLength) == SOCKET_ERROR) return kHostNameUnreadable;
  hostent *entry = winsock::gethostbyname(name);
  if (!entry) return kHostNameUnresolved;
  // An entry below one byte has no room even for the NUL: nothing is
  // written, as with a maxCount of 0.
  if (entrySize < 1) return kAllEntriesWritten;
  for (int i = 0; i < maxCount; ++i) {
    if (!entry->h_addr_list || !entry->h_addr_list[i]) return i;
    in_addr address;
    std::memcpy(&address, entry->h_addr_list[i], sizeof address);
    const char *text = winsock::inet_ntoa(address);
    char *slot = buffer + static_cast<long>(i) * entrySize;
    size_t n = std::min(std::strlen(text), static_cast<size_t>(entrySize - 1));
    std::memcpy(slot, text, n);
    slot[n] = '\0';
  }
  return kAllEntriesWritten;
}

}  // namespace tarnwick
