#include "platform/sockets.h"

#include <atomic>

namespace tarnwick {
namespace {
std::atomic<int> g_startCount{0};
}

int WSAStartup(uint16_t versionRequested) {
  const unsigned major = versionRequested & 0xFF;
  if (major < 1) return WSAVERNOTSUPPORTED;
  ++g_startCount;
  return 0;
}

int WSACleanup() {
  int count = g_startCount.load();
  while (count > 0) {
    if (g_startCount.compare_exchange_weak(count, count - 1)) return 0;
  }
  return SOCKET_ERROR;
}

bool WinsockStarted() { return g_startCount.load() > 0; }

}  // namespace tarnwick
