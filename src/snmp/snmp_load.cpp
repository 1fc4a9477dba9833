// The loads of a request handle and the exchange of one request with its
// answer over UDP (IPv4 text, or the resolver record) or IPX.
#include <arpa/inet.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/ipx.h"
#include "platform/sockets.h"
#include "snmp/codec_result.h"
#include "snmp/load_result.h"
#include "snmp/oid_decode.h"
#include "snmp/oid_encode.h"
#include "snmp/snmp.h"
#include "snmp/snmp_wire.h"

namespace tw = tarnwick;
namespace winsock = tarnwick::winsock;
namespace ipx = tarnwick::ipx;

namespace {

using tw::kIpxSnmpSocket;
using tw::kSnmpPort;

constexpr int kIpxAddressBytes = 10;  // network number 4, node number 6

// The socket and destination of one run.
struct Run {
  tw::ScopedSocket socket;
  sockaddr_storage storage;  // the destination of the IPv4 and IPX transports
  const sockaddr *destination = nullptr;
  int destinationLength = 0;
};

// The handle's wait in microseconds. A negative part counts as 0: the
// readiness wait takes no negative time, and the nearest sensible reading of
// a negative wait is "do not wait".
std::chrono::microseconds WaitMicroseconds(const SNMP &h) {
  const std::chrono::seconds seconds(h.waitSeconds < 0 ? 0 : h.waitSeconds);
  const std::chrono::microseconds micro(h.waitMicroseconds < 0 ? 0 : h.waitMicroseconds);
  return seconds + micro;
}

std::chrono::microseconds ElapsedMicroseconds(SNMP::Clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::microseconds>(SNMP::Clock::now() - since);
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

// Makes the socket and destination of the handle's transport: kLoadOk,
// kLoadNoAnswer (no socket, or the IPX socket would not bind) or
// kLoadBadIpxAddress. A socket made on the way closes with the run.
int OpenRun(const SNMP &h, Run &run) {
  if (h.protocol == SNMP_PROTOCOL_IPX) {
    run.socket.reset(ipx::socket(tw::kAF_IPX, SOCK_DGRAM, tw::NSPROTO_IPX));
    if (!run.socket.valid()) return tw::kLoadNoAnswer;
    tw::SOCKADDR_IPX any{};
    any.sa_family = tw::kAF_IPX;
    if (ipx::bind(run.socket.get(), reinterpret_cast<const sockaddr *>(&any), sizeof any) != 0)
      return tw::kLoadNoAnswer;
    unsigned char bytes[kIpxAddressBytes];
    if (!ReadIpxAddress(h.addressText, bytes)) return tw::kLoadBadIpxAddress;
    tw::SOCKADDR_IPX to{};
    to.sa_family = tw::kAF_IPX;
    std::memcpy(to.sa_netnum, bytes, 4);
    std::memcpy(to.sa_nodenum, bytes + 4, 6);
    to.sa_socket = htons(kIpxSnmpSocket);
    std::memcpy(&run.storage, &to, sizeof to);
    run.destination = reinterpret_cast<const sockaddr *>(&run.storage);
    run.destinationLength = sizeof to;
    return tw::kLoadOk;
  }
  if (h.useAddressInfo == 1) {
    const addrinfo &info = h.addressInfo;
    run.socket.reset(winsock::socket(info.ai_family, info.ai_socktype, info.ai_protocol));
    if (!run.socket.valid()) return tw::kLoadNoAnswer;
    run.destination = info.ai_addr;
    run.destinationLength = static_cast<int>(info.ai_addrlen);
    return tw::kLoadOk;
  }
  run.socket.reset(winsock::socket(AF_INET, SOCK_DGRAM, 0));
  if (!run.socket.valid()) return tw::kLoadNoAnswer;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(kSnmpPort);
  to.sin_addr.s_addr = winsock::inet_addr(h.addressText.c_str());
  std::memcpy(&run.storage, &to, sizeof to);
  run.destination = reinterpret_cast<const sockaddr *>(&run.storage);
  run.destinationLength = sizeof to;
  return tw::kLoadOk;
}

// The answer comes from the destination and carries the request's
// request-id, read from its header before anything of it is decoded.
bool IsAnswer(const SNMP &h, const Run &run, const sockaddr_storage &sender, int received) {
  if (!tw::SameSender(run.destination, sender)) return false;
  int32_t id = 0;
  tw::OIDDecode decoder;
  if (decoder.ReadRequestId(h.receiveBuffer, static_cast<uint16_t>(received), &id) != tw::kCodecOk) return false;
  return id == h.requestId;
}

// Steps 2 to 5 of a run: socket and destination, the send of the requestLength
// bytes of sendBuffer, the answer wait and the close. kLoadOk with the
// answer's length in *received, or an OpenRun failure or kLoadNoAnswer.
int SendAndTakeAnswer(SNMP &h, int *received) {
  Run run;
  const int opened = OpenRun(h, run);
  if (opened != tw::kLoadOk) return opened;

  h.sentLength = h.requestLength;
  // A send that did not happen shows as an answer that never comes.
  (void)h.SendTo(run.socket.get(), h.sendBuffer, h.requestLength, run.destination, run.destinationLength);

  const SNMP::Clock::time_point start = SNMP::Clock::now();
  const std::chrono::microseconds wait = WaitMicroseconds(h);
  for (;;) {
    sockaddr_storage sender;
    int senderLength = sizeof sender;
    const int n = h.ReceiveFrom(run.socket.get(), h.receiveBuffer, tw::kMaxDatagram,
                                reinterpret_cast<sockaddr *>(&sender), &senderLength, start);
    if (n < 0) break;
    if (IsAnswer(h, run, sender, n)) {
      *received = n;
      return tw::kLoadOk;
    }
    // Dropped. Looking again once the wait has run out would let a stream of
    // stray datagrams hold the caller past its wait.
    if (ElapsedMicroseconds(start) >= wait) break;
  }
  return tw::kLoadNoAnswer;
}

int DecodeAnswer(SNMP &h, int received) {
  tw::OIDDecode decoder;
  return decoder.DecodeResponse(&h, h.receiveBuffer, static_cast<uint16_t>(received)) == tw::kCodecOk
             ? tw::kLoadOk
             : tw::kLoadNotDecodable;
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
  requestId = tw::NextRequestId(requestId);
  const int result = Exchange();
  if (result != tw::kLoadOk) return result;
  if (errorStatus != 0) return errorStatus;
  for (const tw::OID_MESS *item : items)
    if (AnswerTooLong(item)) return tw::kLoadAnswerTooLong;
  return tw::kLoadOk;
}

int SNMP::LoadSet(int) {
  requestId = tw::NextRequestId(requestId);
  for (tw::OID_MESS *item : items)
    if (item->requestType == SNMP_TYPE_HEX) ConvertHexValue(item);
  const int result = Exchange();
  if (result != tw::kLoadOk) return result;
  if (errorStatus != 0) return errorStatus;
  for (const tw::OID_MESS *item : items) {
    if (item->answerType != item->requestType) return tw::kLoadTypeMismatch;
    if (AnswerTooLong(item)) return tw::kLoadAnswerTooLong;
  }
  return tw::kLoadOk;
}

int SNMP::Exchange() {
  uint16_t length = 0;
  int encoded;
  {
    tw::OIDEncode encoder;
    encoded = encoder.EncodeRequest(this, sendBuffer, &length);
  }
  if (encoded != tw::kCodecOk) {
    // The encoder leaves a partial message in sendBuffer. Forgetting the
    // length keeps QuickLoad from sending those bytes as a request.
    requestLength = 0;
    return tw::kLoadNotEncodable;
  }
  requestLength = length;
  int received = 0;
  const int result = SendAndTakeAnswer(*this, &received);
  if (result != tw::kLoadOk) return result;
  return DecodeAnswer(*this, received);
}

int SNMP::QuickLoad() {
  // No load has encoded a request on this handle (or the last one could not
  // encode it): there is nothing to send again, and nothing is sent.
  if (requestLength == 0) return tw::kLoadNotEncodable;
  int received = 0;
  const int result = SendAndTakeAnswer(*this, &received);
  if (result != tw::kLoadOk) return result;
  if (DecodeAnswer(*this, received) != tw::kLoadOk) return tw::kLoadNotDecodable;
  for (const tw::OID_MESS *item : items) {
    if (operation == SNMP_OP_SET && item->answerType != item->requestType) return tw::kLoadTypeMismatch;
    if (AnswerTooLong(item)) return tw::kLoadAnswerTooLong;
  }
  return tw::kLoadOk;
}

int SNMP::SendTo(int socket, const unsigned char *data, int length, const sockaddr *to, int toLength) {
  if (tw::WaitForSocket(socket, tw::Readiness::kWrite, WaitMicroseconds(*this)) <= 0) return -1;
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
  const std::chrono::microseconds left = WaitMicroseconds(*this) - ElapsedMicroseconds(waitStart);
  if (tw::WaitForSocket(socket, tw::Readiness::kRead, left) <= 0) return -1;
  const int n = protocol == SNMP_PROTOCOL_IPX ? ipx::recvfrom(socket, buffer, size, 0, from, fromLength)
                                              : winsock::recvfrom(socket, buffer, size, 0, from, fromLength);
  return n == tw::SOCKET_ERROR ? -1 : n;
}
