// The loads of a request handle and the exchange of one request with its
// answer over UDP (IPv4 text, or the resolver record) or IPX.
#include <arpa/inet.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/ipx.h"
#include "platform/sockets.h"
#include "snmp/oid_decode.h"
#include "snmp/oid_encode.h"
#include "snmp/snmp.h"

namespace tw = tarnwick;
namespace winsock = tarnwick::winsock;
namespace ipx = tarnwick::ipx;

namespace {

constexpr uint16_t kSnmpPort = 161;
constexpr uint16_t kIpxSnmpSocket = 0x900F;  // the SNMP agent socket of RFC 1420
constexpr int kIpxAddressBytes = 10;         // network number 4, node number 6

// The socket and destination of one run.
struct Run {
  tw::SOCKET socket = tw::INVALID_SOCKET;
  sockaddr_storage storage;  // the destination of the IPv4 and IPX transports
  const sockaddr *destination = nullptr;
  int destinationLength = 0;
};

void Close(Run &run) {
  if (run.socket != tw::INVALID_SOCKET) winsock::closesocket(run.socket);
  run.socket = tw::INVALID_SOCKET;
}

// The handle's wait in microseconds. A negative part counts as 0: the
// readiness wait takes no negative time, and the nearest sensible reading of
// a negative wait is "do not wait".
int64_t WaitMicroseconds(const SNMP &h) {
  const int64_t seconds = h.waitSeconds < 0 ? 0 : h.waitSeconds;
  const int64_t micro = h.waitMicroseconds < 0 ? 0 : h.waitMicroseconds;
  return seconds * 1000000 + micro;
}

timeval ToTimeval(int64_t micro) {
  timeval tv;
  tv.tv_sec = static_cast<time_t>(micro / 1000000);
  tv.tv_usec = static_cast<suseconds_t>(micro % 1000000);
  return tv;
}

int64_t ElapsedMicroseconds(SNMP::Clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::microseconds>(SNMP::Clock::now() - since).count();
}

// "NNNNNNNN:NNNNNNNNNNNN": the first colon removed, then ten two-character
// fields each read as "%2x" reads them; a field that begins past the end or
// does not read makes the text malformed.
bool ReadIpxAddress(const std::string &text, unsigned char bytes[kIpxAddressBytes]) {
  std::string copy = text;
  const size_t colon = copy.find(':');
  if (colon == std::string::npos) return false;
  copy.erase(colon, 1);
  for (int i = 0; i < kIpxAddressBytes; ++i) {
    const size_t start = static_cast<size_t>(2 * i);
    if (start >= copy.size()) return false;
    unsigned value = 0;
    if (std::sscanf(copy.c_str() + start, "%2x", &value) != 1) return false;
    bytes[i] = static_cast<unsigned char>(value);
  }
  return true;
}

// Makes the socket and destination of the handle's transport: 0, -1 (no
// socket, or the IPX socket would not bind), or 5 (a malformed IPX text).
int OpenRun(const SNMP &h, Run &run) {
  if (h.protocol == SNMP_PROTOCOL_IPX) {
    run.socket = ipx::socket(tw::kAF_IPX, SOCK_DGRAM, tw::NSPROTO_IPX);
    if (run.socket == tw::INVALID_SOCKET) return -1;
    tw::SOCKADDR_IPX any{};
    any.sa_family = tw::kAF_IPX;
    if (ipx::bind(run.socket, reinterpret_cast<const sockaddr *>(&any), sizeof any) != 0) {
      Close(run);
      return -1;
    }
    unsigned char bytes[kIpxAddressBytes];
    if (!ReadIpxAddress(h.addressText, bytes)) {
      Close(run);
      return 5;
    }
    tw::SOCKADDR_IPX to{};
    to.sa_family = tw::kAF_IPX;
    std::memcpy(to.sa_netnum, bytes, 4);
    std::memcpy(to.sa_nodenum, bytes + 4, 6);
    to.sa_socket = htons(kIpxSnmpSocket);
    std::memcpy(&run.storage, &to, sizeof to);
    run.destination = reinterpret_cast<const sockaddr *>(&run.storage);
    run.destinationLength = sizeof to;
    return 0;
  }
  if (h.useAddressInfo == 1) {
    const addrinfo &info = h.addressInfo;
    run.socket = winsock::socket(info.ai_family, info.ai_socktype, info.ai_protocol);
    if (run.socket == tw::INVALID_SOCKET) return -1;
    run.destination = info.ai_addr;
    run.destinationLength = static_cast<int>(info.ai_addrlen);
    return 0;
  }
  run.socket = winsock::socket(AF_INET, SOCK_DGRAM, 0);
  if (run.socket == tw::INVALID_SOCKET) return -1;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(kSnmpPort);
  to.sin_addr.s_addr = winsock::inet_addr(h.addressText.c_str());
  std::memcpy(&run.storage, &to, sizeof to);
  run.destination = reinterpret_cast<const sockaddr *>(&run.storage);
  run.destinationLength = sizeof to;
  return 0;
}

// The same family, address and port (IPX: network, node and socket).
bool SameSender(const sockaddr *to, const sockaddr_storage &from) {
  if (to->sa_family != from.ss_family) return false;
  if (to->sa_family == AF_INET) {
    const auto *a = reinterpret_cast<const sockaddr_in *>(to);
    const auto *b = reinterpret_cast<const sockaddr_in *>(&from);
    return a->sin_addr.s_addr == b->sin_addr.s_addr && a->sin_port == b->sin_port;
  }
  if (to->sa_family == AF_INET6) {
    const auto *a = reinterpret_cast<const sockaddr_in6 *>(to);
    const auto *b = reinterpret_cast<const sockaddr_in6 *>(&from);
    return std::memcmp(&a->sin6_addr, &b->sin6_addr, sizeof a->sin6_addr) == 0 && a->sin6_port == b->sin6_port;
  }
  if (to->sa_family == tw::kAF_IPX) {
    tw::SOCKADDR_IPX a, b;
    std::memcpy(&a, to, sizeof a);
    std::memcpy(&b, &from, sizeof b);
    return std::memcmp(a.sa_netnum, b.sa_netnum, 4) == 0 && std::memcmp(a.sa_nodenum, b.sa_nodenum, 6) == 0 &&
           a.sa_socket == b.sa_socket;
  }
  return false;
}

// The answer comes from the destination and carries the request's
// request-id, read from its header before anything of it is decoded.
bool IsAnswer(const SNMP &h, const Run &run, const sockaddr_storage &sender, int received) {
  if (!SameSender(run.destination, sender)) return false;
  int32_t id = 0;
  tw::OIDDecode decoder;
  if (decoder.ReadRequestId(h.receiveBuffer, static_cast<uint16_t>(received), &id) != 0) return false;
  return id == h.requestId;
}

// Steps 2 to 5 of a run: socket and destination, the send of the requestLength
// bytes of sendBuffer, the answer wait and the close. 0 with the answer's
// length in *received, or -1 or 5.
int SendAndTakeAnswer(SNMP &h, int *received) {
  Run run;
  const int opened = OpenRun(h, run);
  if (opened != 0) return opened;

  h.sentLength = h.requestLength;
  // A send that did not happen shows as an answer that never comes.
  (void)h.SendTo(run.socket, h.sendBuffer, h.requestLength, run.destination, run.destinationLength);

  const SNMP::Clock::time_point start = SNMP::Clock::now();
  const int64_t wait = WaitMicroseconds(h);
  for (;;) {
    sockaddr_storage sender;
    int senderLength = sizeof sender;
    const int n = h.ReceiveFrom(run.socket, h.receiveBuffer, tw::kMaxDatagram, reinterpret_cast<sockaddr *>(&sender),
                                &senderLength, start);
    if (n < 0) break;
    if (IsAnswer(h, run, sender, n)) {
      Close(run);
      *received = n;
      return 0;
    }
    // Dropped. Looking again once the wait has run out would let a stream of
    // stray datagrams hold the caller past its wait.
    if (ElapsedMicroseconds(start) >= wait) break;
  }
  Close(run);
  return -1;
}

int DecodeAnswer(SNMP &h, int received) {
  tw::OIDDecode decoder;
  return decoder.DecodeResponse(&h, h.receiveBuffer, static_cast<uint16_t>(received)) == 0 ? 0 : -3;
}

bool AnswerTooLong(const tw::OID_MESS *item) {
  return item->requestType == SNMP_TYPE_OCTETS && item->requestOctets && item->answerOctets &&
         item->requestOctets->capacity < item->answerOctets->length;
}

}  // namespace

int SNMP::Load() {
  ClearStatus();
  itemCount = static_cast<int32_t>(items.size());
  return (operation == SNMP_OP_GET || operation == SNMP_OP_GETNEXT) ? LoadGet(0) : LoadSet(0);
}

int SNMP::LoadEx(int reserved) {
  ClearStatus();
  itemCount = static_cast<int32_t>(items.size());
  loadExFlag = 1;
  return (operation == SNMP_OP_GET || operation == SNMP_OP_GETNEXT) ? LoadGet(reserved) : LoadSet(reserved);
}

int SNMP::LoadGet(int) {
  requestId = static_cast<int32_t>(static_cast<uint32_t>(requestId) + 1u);  // wraps to -2147483648
  const int result = Exchange();
  if (result != 0) return result;
  if (errorStatus != 0) return errorStatus;
  for (const tw::OID_MESS *item : items)
    if (AnswerTooLong(item)) return -10;
  return 0;
}

int SNMP::LoadSet(int) {
  requestId = static_cast<int32_t>(static_cast<uint32_t>(requestId) + 1u);
  for (tw::OID_MESS *item : items)
    if (item->requestType == SNMP_TYPE_HEX) ConvertHexValue(item);
  const int result = Exchange();
  if (result != 0) return result;
  if (errorStatus != 0) return errorStatus;
  for (const tw::OID_MESS *item : items) {
    if (item->answerType != item->requestType) return -11;
    if (AnswerTooLong(item)) return -10;
  }
  return 0;
}

int SNMP::Exchange() {
  uint16_t length = 0;
  int encoded;
  {
    tw::OIDEncode encoder;
    encoded = encoder.EncodeRequest(this, sendBuffer, &length);
  }
  if (encoded != 0) {
    // The encoder leaves a partial message in sendBuffer. Forgetting the
    // length keeps QuickLoad from sending those bytes as a request.
    requestLength = 0;
    return -2;
  }
  requestLength = length;
  int received = 0;
  const int result = SendAndTakeAnswer(*this, &received);
  if (result != 0) return result;
  return DecodeAnswer(*this, received);
}

int SNMP::QuickLoad() {
  // No load has encoded a request on this handle (or the last one could not
  // encode it): there is nothing to send again, and nothing is sent.
  if (requestLength == 0) return -2;
  int received = 0;
  const int result = SendAndTakeAnswer(*this, &received);
  if (result != 0) return result;
  if (DecodeAnswer(*this, received) != 0) return -3;
  for (const tw::OID_MESS *item : items) {
    if (operation == SNMP_OP_SET && item->answerType != item->requestType) return -11;
    if (AnswerTooLong(item)) return -10;
  }
  return 0;
}

int SNMP::SendTo(int socket, const unsigned char *data, int length, const sockaddr *to, int toLength) {
  winsock::fd_set writable;
  winsock::fd_zero(&writable);
  winsock::fd_add(socket, &writable);
  const timeval wait = ToTimeval(WaitMicroseconds(*this));
  if (winsock::select(0, nullptr, &writable, nullptr, &wait) <= 0) return -1;
  const int sent = to->sa_family == tw::kAF_IPX ? ipx::sendto(socket, data, length, 0, to, toLength)
                                                 : winsock::sendto(socket, data, length, 0, to, toLength);
  return sent == tw::SOCKET_ERROR ? -1 : sent;
}

int SNMP::ReceiveFrom(int socket, unsigned char *buffer, int size, sockaddr *from, int *fromLength,
                      Clock::time_point waitStart) {
  // The rest of the wait is measured on the steady clock (CLOCK_MONOTONIC),
  // which a change of the system time does not move. With nothing left the
  // socket is still looked at once, so a wait of 0 takes an answer that has
  // already arrived.
  int64_t left = WaitMicroseconds(*this) - ElapsedMicroseconds(waitStart);
  if (left < 0) left = 0;
  winsock::fd_set readable;
  winsock::fd_zero(&readable);
  winsock::fd_add(socket, &readable);
  const timeval wait = ToTimeval(left);
  if (winsock::select(0, &readable, nullptr, nullptr, &wait) <= 0) return -1;
  const int n = protocol == SNMP_PROTOCOL_IPX ? ipx::recvfrom(socket, buffer, size, 0, from, fromLength)
                                              : winsock::recvfrom(socket, buffer, size, 0, from, fromLength);
  return n == tw::SOCKET_ERROR ? -1 : n;
}
