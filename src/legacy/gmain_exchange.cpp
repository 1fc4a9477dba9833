#include "legacy/gmain_exchange.h"

#include <chrono>
#include <cstring>

#include "legacy/gmain_result.h"
#include "legacy/legacy_state.h"
#include "net/blocking_socket.h"
#include "net/get_host_info.h"
#include "net/v6_connection_ctrl.h"
#include "platform/cstring.h"
#include "platform/resolver.h"
#include "platform/sockets.h"
#include "platform/ticks.h"
#include "snmp/codec_result.h"
#include "snmp/oid_decode.h"
#include "snmp/oid_encode.h"
#include "snmp/snmp.h"
#include "snmp/snmp_wire.h"

namespace tarnwick {
namespace {

constexpr int kDefaultWait = 2;
constexpr int kLongestWait = 3600;
constexpr int kLookUps = 3;
constexpr uint32_t kLookUpPauseMs = 100;

// The IPv6 preference when the IPv6-aware road is to be taken (1 IPv4
// addresses first, 2 IPv6 first), or 0 for the IPv4 road.
int ChooseRoad() {
  GetHostInfo system;
  int family = 0;  // a failed check leaves it 0, which is not IPv4: the preference decides
  system.GetAddressFamily(&family);
  if (family == AF_INET) return 0;
  V6ConnectionCtrl control;
  int preference = 0;
  control.ReadIpv6Preference(&preference);
  return preference == 1 || preference == 2 ? preference : 0;
}

// The two roads' ways of sending the request and receiving one datagram.
class Carrier {
 public:
  virtual ~Carrier() = default;
  virtual SOCKET Handle() const = 0;
  // Bytes sent, or -1 when the socket took nothing within the wait or the
  // send failed.
  virtual int Send(const unsigned char *data, int length, int seconds) = 0;
  // One datagram of at most size bytes, the socket being readable: its
  // length, or a negative value when the receive failed.
  virtual int Receive(unsigned char *buffer, int size, sockaddr_storage *from) = 0;
};

class BlockingSocketCarrier : public Carrier {
 public:
  BlockingSocketCarrier(CBlockingSocket &socket, const SOCKET_ADDRESS &to, bool usable)
      : socket_(socket), to_(to), usable_(usable) {}
  SOCKET Handle() const override { return socket_.handle; }
  int Send(const unsigned char *data, int length, int seconds) override {
    // A target text that is no address has nothing to send to; the attempt
    // fails as a refused send would.
    if (!usable_) return -1;
    return socket_.SendTo(data, length, reinterpret_cast<const sockaddr *>(&to_.address), seconds);
  }
  // The attempt measures the rest of its wait itself, in milliseconds; the
  // socket is readable by then, so the receive waits no further.
  int Receive(unsigned char *buffer, int size, sockaddr_storage *from) override {
    return socket_.ReceiveFrom(buffer, size, reinterpret_cast<sockaddr *>(from), 0);
  }

 private:
  CBlockingSocket &socket_;
  const SOCKET_ADDRESS &to_;
  bool usable_;
};

class ResolvedCarrier : public Carrier {
 public:
  ResolvedCarrier(SOCKET s, const ADDRINFOA *node) : s_(s), node_(node) {}
  SOCKET Handle() const override { return s_; }
  int Send(const unsigned char *data, int length, int seconds) override {
    if (WaitForSocket(s_, Readiness::kWrite, std::chrono::seconds(seconds)) == 0) return -1;
    int sent = winsock::sendto(s_, data, length, 0, node_->ai_addr, static_cast<int>(node_->ai_addrlen));
    return sent == SOCKET_ERROR ? -1 : sent;
  }
  int Receive(unsigned char *buffer, int size, sockaddr_storage *from) override {
    int length = sizeof *from;
    return winsock::recvfrom(s_, buffer, size, 0, reinterpret_cast<sockaddr *>(from), &length);
  }

 private:
  SOCKET s_;
  const ADDRINFOA *node_;
};

// The one attempt: true with the answer in answer[0..*answerLength) when
// one was taken within the waits.
bool Attempt(SNMP_MSG *msg, Carrier &carrier, const unsigned char *request, int requestLength, const sockaddr *to,
             int seconds, unsigned char *answer, int *answerLength) {
  bool taken = false;
  if (carrier.Send(request, requestLength, seconds) >= 0) {
    const uint32_t start = GetTickCount();
    const uint32_t wait = static_cast<uint32_t>(seconds) * 1000u;
    for (;;) {
      const uint32_t spent = GetTickCount() - start;
      const std::chrono::milliseconds left(spent >= wait ? 0 : wait - spent);
      // Only a time-out ends the wait here: a failure goes on to the
      // receive, which reports it.
      if (WaitForSocket(carrier.Handle(), Readiness::kRead, left) == 0) break;
      sockaddr_storage from{};
      const int received = carrier.Receive(answer, kMaxDatagram, &from);
      if (received < 0) break;  // the receive failed (a datagram over 1500 bytes among the causes)
      int32_t requestId = 0;
      OIDDecode header;
      if (SameSender(to, from) &&
          header.ReadRequestId(answer, static_cast<uint16_t>(received), &requestId) == kCodecOk &&
          requestId == msg->requestId) {
        *answerLength = received;
        taken = true;
        break;
      }
      // Not the answer: dropped, and the rest of the wait goes on. An empty
      // datagram is one of these (its header cannot be read), not a failed
      // receive, so that a stray one cannot end the wait.
    }
  }
  if (!taken) {
    AdvanceLegacyRequestId();
    msg->requestId = LegacyRequestId;
  }
  return taken;
}

int Decode(SNMP_MSG *msg, const unsigned char *answer, int length) {
  OIDDecode decoder;
  return decoder.DecodeMessage(msg, answer, static_cast<uint16_t>(length)) == kCodecOk ? kGmainOk : kGmainFailed;
}

int Encode(SNMP_MSG *msg, unsigned char *request, int *length) {
  OIDEncode encoder;
  uint16_t written = 0;
  if (encoder.EncodeMessage(msg, request, &written) != kCodecOk) return kGmainFailed;
  *length = written;
  return kGmainOk;
}

// ip: dotted IPv4 text (gmain's target), or null to look host up by name.
int ExchangeIpv4(SNMP_MSG *msg, const char *ip, const char *host, int seconds) {
  SOCKET_ADDRESS to;
  std::memset(&to.address, 0, sizeof to.address);
  to.address.sin_family = AF_INET;
  to.address.sin_port = htons(kSnmpPort);
  bool usable;
  if (ip) {
    to.address.sin_addr.s_addr = winsock::inet_addr(ip);
    usable = to.address.sin_addr.s_addr != INADDR_NONE_VALUE;
  } else {
    if (!LegacyLookUp(host, &to.address.sin_addr)) return kGmainFailed;
    usable = true;
  }

  unsigned char request[kMessageBufferSize];
  int requestLength = 0;
  if (Encode(msg, request, &requestLength) != kGmainOk) return kGmainFailed;

  CBlockingSocket socket;
  socket.Create(SOCK_DGRAM);  // no socket: the send fails
  BlockingSocketCarrier carrier(socket, to, usable);
  unsigned char answer[kMessageBufferSize];
  int answerLength = 0;
  const bool taken = Attempt(msg, carrier, request, requestLength, reinterpret_cast<const sockaddr *>(&to.address),
                             seconds, answer, &answerLength);
  socket.CloseNow();
  if (!taken) return kGmainFailed;
  return Decode(msg, answer, answerLength);
}

int ExchangeResolved(SNMP_MSG *msg, const char *host, int preference, int seconds) {
  GetHostInfo addresses;
  const int resolved = addresses.ResolveAddresses(SOCK_DGRAM, host, kSnmpService);
  if (resolved != 0) return resolved;

  int count = 0;
  addresses.CountAddresses(&count);
  const ADDRINFOA *node = nullptr;
  ScopedSocket s;
  for (int i = 0; i < count && !node; ++i) {
    ADDRINFOA *candidate = nullptr;
    const int found = preference == 2 ? addresses.GetNthAddressV6First(i, &candidate)
                                      : addresses.GetNthAddressV4First(i, &candidate);
    if (found != 0) continue;
    std::string numericHost;
    if (!NumericHostOf(candidate, &numericHost)) continue;
    s.reset(winsock::socket(candidate->ai_family, candidate->ai_socktype, candidate->ai_protocol));
    if (!s.valid()) continue;
    node = candidate;
  }
  if (!node) return kGmainFailed;

  unsigned char request[kMessageBufferSize];
  int requestLength = 0;
  if (Encode(msg, request, &requestLength) != kGmainOk) return kGmainFailed;
  ResolvedCarrier carrier(s.get(), node);
  unsigned char answer[kMessageBufferSize];
  int answerLength = 0;
  const bool taken = Attempt(msg, carrier, request, requestLength, node->ai_addr, seconds, answer, &answerLength);
  s.reset();
  if (!taken) return kGmainFailed;
  return Decode(msg, answer, answerLength);
}

}  // namespace

bool LegacyLookUp(const char *name, in_addr *address) {
  for (int i = 0; i < kLookUps; ++i) {
    hostent *entry = winsock::gethostbyname(name);
    if (entry && entry->h_addr_list[0]) {
      std::memcpy(address, entry->h_addr_list[0], sizeof *address);
      return true;
    }
    Sleep(kLookUpPauseMs);
  }
  return false;
}

int GmainExchange(SNMP_MSG *msg) {
  const int preference = ChooseRoad();
  if (preference != 0) return ExchangeResolved(msg, LegacyTargetHost, preference, kDefaultWait);
  return ExchangeIpv4(msg, LegacyTargetIp, nullptr, kDefaultWait);
}

int GmainExchangeTo(SNMP_MSG *msg, const char *host, int waitSeconds) {
  if (waitSeconds < 0 || waitSeconds > kLongestWait) waitSeconds = kDefaultWait;
  const CString target(host);
  const int preference = ChooseRoad();
  if (preference != 0) return ExchangeResolved(msg, target, preference, waitSeconds);
  return ExchangeIpv4(msg, nullptr, target, waitSeconds);
}

}  // namespace tarnwick
