#include "net/blocking_socket.h"

#include <chrono>
#include <cstring>

namespace tarnwick {

namespace {
constexpr int kAddressLength = sizeof(sockaddr_in);  // 16
}  // namespace

// Neither created by name nor serialised.
const CRuntimeClass CBlockingSocket::classCBlockingSocket = {
    "CBlockingSocket", sizeof(CBlockingSocket), 0xFFFF, nullptr, &CObject::classCObject};

const CRuntimeClass *CBlockingSocket::GetRuntimeClass() const { return &classCBlockingSocket; }

CBlockingSocket::~CBlockingSocket() = default;

SOCKET CBlockingSocket::Create(int type) {
  handle = winsock::socket(AF_INET, type, 0);
  return handle;
}

void CBlockingSocket::Close() {
  if (handle == 0) return;
  winsock::closesocket(handle);
  handle = 0;
}

void CBlockingSocket::CloseNow() {
  winsock::closesocket(handle);
  handle = 0;
}

int CBlockingSocket::Bind(const sockaddr *address) { return winsock::bind(handle, address, kAddressLength); }

int CBlockingSocket::Listen() { return winsock::listen(handle, 5); }

int CBlockingSocket::Accept(CBlockingSocket &peer, sockaddr *peerAddress) {
  int length = kAddressLength;
  peer.handle = winsock::accept(handle, peerAddress, &length);
  return peer.handle == INVALID_SOCKET ? 0 : 1;
}

int CBlockingSocket::Connect(const sockaddr *address) { return winsock::connect(handle, address, kAddressLength); }

int CBlockingSocket::GetPeerName(sockaddr *address) {
  int length = kAddressLength;
  return winsock::getpeername(handle, address, &length);
}

int CBlockingSocket::GetSockName(sockaddr *address) {
  int length = kAddressLength;
  return winsock::getsockname(handle, address, &length);
}

int CBlockingSocket::Wait(bool forWriting, int seconds) const {
  return WaitForSocket(handle, forWriting ? Readiness::kWrite : Readiness::kRead, std::chrono::seconds(seconds));
}

int CBlockingSocket::SendTo(const void *data, int length, const sockaddr *to, int seconds) {
  if (Wait(true, seconds) == 0) return -1;
  int sent = winsock::sendto(handle, data, length, 0, to, kAddressLength);
  return sent == SOCKET_ERROR ? -1 : sent;
}

int CBlockingSocket::ReceiveFrom(void *buffer, int size, sockaddr *from, int seconds) {
  if (Wait(false, seconds) == 0) return 0;
  int length = kAddressLength;
  return winsock::recvfrom(handle, buffer, size, 0, from, &length);
}

int CBlockingSocket::Send(const void *data, int length, int seconds) {
  if (Wait(true, seconds) == 0) return -1;
  int sent = winsock::send(handle, data, length, 0);
  return sent == SOCKET_ERROR ? -1 : sent;
}

int CBlockingSocket::Receive(void *buffer, int size, int seconds) {
  if (Wait(false, seconds) == 0) return 0;
  int received = winsock::recv(handle, buffer, size, 0);
  return received == SOCKET_ERROR ? -1 : received;
}

int CBlockingSocket::SendAll(const void *data, int length, int seconds) {
  const char *bytes = static_cast<const char *>(data);
  int total = 0;
  do {
    int sent = Send(bytes + total, length - total, seconds);
    // A failed or timed-out send ends it: the caller learns how far it got
    // from the count, which is then below length.
    if (sent < 1) break;
    total += sent;
  } while (total < length);
  return total;
}

const char *CBlockingSocket::HostNameOf(const SOCKET_ADDRESS *address) {
  hostent *entry = winsock::gethostbyaddr(&address->address.sin_addr, 4, AF_INET);
  return entry ? entry->h_name : nullptr;
}

SOCKET_ADDRESS CBlockingSocket::AddressOf(const char *hostName, int port) {
  SOCKET_ADDRESS record;
  std::memset(&record.address, 0, sizeof record.address);
  record.address.sin_family = AF_INET;
  record.address.sin_port = htons(static_cast<uint16_t>(port));
  // A name that does not resolve gets INADDR_NONE, the value inet_addr gives
  // a text that is no address: sends and connects to it fail, where the
  // all-zero address would reach this host.
  record.address.sin_addr.s_addr = INADDR_NONE_VALUE;
  hostent *entry = winsock::gethostbyname(hostName);
  if (entry && entry->h_addr_list[0]) std::memcpy(&record.address.sin_addr, entry->h_addr_list[0], 4);
  return record;
}

}  // namespace tarnwick
