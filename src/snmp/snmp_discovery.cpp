// Broadcast discovery: one request out, then every answer that decodes with
// error-status 0 kept as a record, from whichever sender and whatever its
// request-id, until the time-out has passed.
#include <arpa/inet.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/ipx.h"
#include "platform/sockets.h"
#include "platform/text.h"
#include "platform/ticks.h"
#include "snmp/codec_result.h"
#include "snmp/load_result.h"
#include "snmp/oid_decode.h"
#include "snmp/oid_encode.h"
#include "snmp/snmp.h"
#include "snmp/snmp_wire.h"

namespace {

using tarnwick::DISCOVERY_RECORD;
using tarnwick::GetTickCount;
using tarnwick::kDiscoveryFailed;
using tarnwick::kDiscoveryRan;
using tarnwick::kIpxSnmpSocket;
using tarnwick::kMaxDatagram;
using tarnwick::kMessageBufferSize;
using tarnwick::kSnmpPort;
using tarnwick::OID_MESS;
using tarnwick::ScopedSocket;
using tarnwick::SOCKET;
using tarnwick::SOCKET_ERROR;
namespace winsock = tarnwick::winsock;

// The most records one discovery keeps. A /16 is the largest IPv4 broadcast
// domain there is in practice, and its 65,536 addresses each answering once
// all fit; a sender that replays its answer for the whole time-out (or many
// senders answering more than once) cannot grow the list past that.
constexpr size_t kMaxDiscoveryRecords = 65536;
// The most item values all records of one discovery hold together. Each is
// an OID_VALUE of 776 bytes, so the records alone could reach 10 GB with 200
// items; this keeps them to about 200 MB (65,536 records of up to 4 items,
// or fewer records of more), whichever bound comes first.
constexpr size_t kMaxDiscoveryValues = 262144;

// Whether one more record of the handle's items stays within both bounds.
// Every record of a discovery holds one value per item, so the values kept
// are the records times the items.
bool RoomForRecord(const SNMP &handle) {
  const size_t records = handle.discoveryRecords.size();
  const size_t items = handle.items.size();
  return records < kMaxDiscoveryRecords && items <= kMaxDiscoveryValues - records * items;
}

void CopyText(char *field, size_t size, const char *text) {
  size_t n = ::strnlen(text, size - 1);
  std::memcpy(field, text, n);
  field[n] = '\0';
}

// The steps both entries share before the transport is chosen.
uint32_t BeginDiscovery(SNMP &handle, int seconds) {
  handle.ClearStatus();
  handle.discoveryRecords.clear();
  handle.itemCount = static_cast<int32_t>(handle.items.size());
  // A negative time-out would read as about 49 days of unsigned wait, a hang
  // of the caller's thread that nothing can end; it runs the single pass of a
  // zero time-out instead. Other values keep the 32-bit product, computed
  // unsigned so that it wraps rather than overflows.
  if (seconds < 0) return 0;
  return static_cast<uint32_t>(seconds) * 1000u;
}

// Decodes the datagram waiting in the receive buffer and keeps it as a record
// when it decodes with error-status 0. Past the bounds an answer is still
// read and decoded, so that the handle's answer fields hold the last datagram
// decoded and the wait and the result stay those of an unbounded discovery;
// only its record is dropped.
void KeepAnswer(SNMP &handle, int received, const char *address) {
  tarnwick::OIDDecode decoder;
  const uint16_t length = static_cast<uint16_t>(received);
  if (decoder.DecodeResponse(&handle, handle.receiveBuffer, length) != tarnwick::kCodecOk) return;
  if (handle.errorStatus != 0) return;
  if (!RoomForRecord(handle)) return;

  DISCOVERY_RECORD record{};
  CopyText(record.address, sizeof record.address, address);
  record.values.reserve(handle.items.size());
  for (const OID_MESS *item : handle.items) {
    // Answer kinds that are not delivered as values (BOOLEAN, NULL, ...)
    // leave value and length alone; a record cleared per item gives them an
    // empty text and length 0 instead of whatever the previous item left
    // behind.
    OID_VALUE value{};
    item->ToRecord(&value);
    record.values.push_back(value);
  }
  record.errorStatus = handle.errorStatus;
  handle.discoveryRecords.push_back(std::move(record));
}

// Encodes the handle's request and sends it once. A request that cannot be
// encoded is not sent at all: there are no defined bytes to send, and a
// partly written buffer must not reach the network. The discovery then fails
// like one whose socket could not be set up, at once.
using SendFunction = int (*)(SOCKET, const void *, int, int, const sockaddr *, int);

bool SendRequest(SNMP &handle, SOCKET s, const sockaddr *to, int toLength, SendFunction send) {
  unsigned char request[kMessageBufferSize];
  uint16_t length = 0;
  tarnwick::OIDEncode encoder;
  if (encoder.EncodeRequest(&handle, request, &length) != tarnwick::kCodecOk) return false;
  send(s, request, length, 0, to, toLength);  // a lost send just finds no answers
  return true;
}

bool MakeNonBlockingBroadcast(SOCKET s) {
  unsigned long nonBlocking = 1;
  if (winsock::ioctlsocket(s, winsock::kFIONBIO, &nonBlocking) == SOCKET_ERROR) return false;
  int on = 1;
  return winsock::setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != SOCKET_ERROR;
}

// Both IPv4 forms; localAddress null for the unbound one.
int DiscoverIpFrom(SNMP &handle, const char *destination, const char *localAddress, uint32_t milliseconds) {
  ScopedSocket s(winsock::socket(AF_INET, SOCK_DGRAM, 0));
  if (!s.valid()) return kDiscoveryFailed;
  if (localAddress) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = winsock::inet_addr(localAddress);
    local.sin_port = 0;
    if (winsock::bind(s.get(), reinterpret_cast<sockaddr *>(&local), sizeof local) == SOCKET_ERROR)
      return kDiscoveryFailed;
  }
  if (!MakeNonBlockingBroadcast(s.get())) return kDiscoveryFailed;
  // A text that inet_addr rejects gives INADDR_NONE, the limited broadcast
  // address, so the request then goes to 255.255.255.255.
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_addr.s_addr = winsock::inet_addr(destination);
  peer.sin_port = htons(kSnmpPort);
  if (!SendRequest(handle, s.get(), reinterpret_cast<sockaddr *>(&peer), sizeof peer, winsock::sendto))
    return kDiscoveryFailed;

  // Each pass takes at most one datagram. It waits for readability up to
  // what remains of the time-out rather than polling, so a discovery costs
  // next to no processor time however long it runs, and still ends when its
  // time-out has passed.
  const uint32_t start = GetTickCount();
  do {
    const uint32_t elapsed = GetTickCount() - start;
    const uint32_t remaining = elapsed < milliseconds ? milliseconds - elapsed : 0;
    const std::chrono::milliseconds wait(remaining);
    if (tarnwick::WaitForSocket(s.get(), tarnwick::Readiness::kRead, wait) <= 0) continue;

    int peerLength = sizeof peer;
    int received = winsock::recvfrom(s.get(), handle.receiveBuffer, kMaxDatagram, 0,
                                     reinterpret_cast<sockaddr *>(&peer), &peerLength);
    if (received == SOCKET_ERROR) continue;
    KeepAnswer(handle, received, winsock::inet_ntoa(peer.sin_addr));
  } while (GetTickCount() - start < milliseconds);
  return kDiscoveryRan;
}

// The network number of an IPX destination: its first eight characters as
// four hexadecimal pairs. Each of the eight must be a hexadecimal digit: a
// shorter text, or one with a lone digit in a pair ("000000A", "0000 A0A"),
// has no single reading, so it is refused rather than guessed at (a "%2x"
// scan would take a lone digit as the whole byte, and read past the end of a
// text shorter than its pairs).
bool ReadIpxNetwork(const char *text, unsigned char network[4]) {
  for (size_t i = 0; i < 4; ++i) {
    const int high = tarnwick::HexDigit(text[2 * i]);
    if (high < 0) return false;  // also the end of the text
    const int low = tarnwick::HexDigit(text[2 * i + 1]);
    if (low < 0) return false;
    network[i] = static_cast<unsigned char>(high << 4 | low);
  }
  return true;
}

// The sender of an IPX answer as text. Network and node in hexadecimal with a
// colon between them take 21 characters, one more than the address fields
// hold beside their terminator; the colon is left out so that all twenty
// digits fit: network in characters 0-7, node in 8-19. Cutting a digit
// instead would make two nodes look alike.
void FormatIpxSender(const tarnwick::SOCKADDR_IPX &sender, char text[21]) {
  const unsigned char *n = sender.sa_netnum;
  const unsigned char *d = sender.sa_nodenum;
  std::snprintf(text, 21, "%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x", n[0], n[1], n[2], n[3], d[0], d[1], d[2], d[3],
                d[4], d[5]);
}

}  // namespace

int SNMP::Discover(const char *destination, int seconds) {
  const uint32_t milliseconds = BeginDiscovery(*this, seconds);
  if (protocol == SNMP_PROTOCOL_IPX) return DiscoverIpx(destination, milliseconds);
  return DiscoverIp(destination, milliseconds);
}

int SNMP::DiscoverWithBind(const char *destination, const char *localAddress, int seconds) {
  const uint32_t milliseconds = BeginDiscovery(*this, seconds);
  if (protocol == SNMP_PROTOCOL_IPX) return DiscoverIpx(destination, milliseconds);
  return DiscoverIpBound(destination, localAddress, milliseconds);
}

int SNMP::DiscoverIp(const char *destination, uint32_t milliseconds) {
  return DiscoverIpFrom(*this, destination, nullptr, milliseconds);
}

int SNMP::DiscoverIpBound(const char *destination, const char *localAddress, uint32_t milliseconds) {
  return DiscoverIpFrom(*this, destination, localAddress, milliseconds);
}

int SNMP::DiscoverIpx(const char *destination, uint32_t milliseconds) {
  using tarnwick::SOCKADDR_IPX;
  namespace ipx = tarnwick::ipx;
  ScopedSocket s(ipx::socket(tarnwick::kAF_IPX, SOCK_DGRAM, tarnwick::NSPROTO_IPX));
  if (!s.valid()) return kDiscoveryFailed;
  SOCKADDR_IPX peer{};
  peer.sa_family = tarnwick::kAF_IPX;
  if (ipx::bind(s.get(), reinterpret_cast<sockaddr *>(&peer), sizeof peer) == SOCKET_ERROR ||
      !ReadIpxNetwork(destination, peer.sa_netnum) || !MakeNonBlockingBroadcast(s.get()))
    return kDiscoveryFailed;
  std::memset(peer.sa_nodenum, 0xFF, sizeof peer.sa_nodenum);
  peer.sa_socket = htons(kIpxSnmpSocket);
  if (!SendRequest(*this, s.get(), reinterpret_cast<sockaddr *>(&peer), sizeof peer, ipx::sendto))
    return kDiscoveryFailed;

  const uint32_t start = GetTickCount();
  do {
    tarnwick::Sleep(1);
    int peerLength = sizeof peer;
    int received =
        ipx::recvfrom(s.get(), receiveBuffer, kMaxDatagram, 0, reinterpret_cast<sockaddr *>(&peer), &peerLength);
    if (received == SOCKET_ERROR) continue;
    char address[21];
    FormatIpxSender(peer, address);
    KeepAnswer(*this, received, address);
  } while (GetTickCount() - start < milliseconds);
  return kDiscoveryRan;
}

int SNMP::GetDiscoveryRecord(int index, DISCOVERY_VALUE *out, int count) {
  if (index < 0 || static_cast<size_t>(index) >= discoveryRecords.size()) return tarnwick::kNoSuchRecord;
  const DISCOVERY_RECORD &record = discoveryRecords[index];
  if (count < static_cast<int>(record.values.size())) return tarnwick::kOutputTooShort;
  CopyText(out[0].address, sizeof out[0].address, record.address);
  out[0].errorStatus = record.errorStatus;
  for (size_t j = 0; j < record.values.size(); ++j) ToDiscoveryValue(&record.values[j], &out[j]);
  return tarnwick::kRecordWritten;
}

void SNMP::ToDiscoveryValue(const OID_VALUE *value, DISCOVERY_VALUE *out) {
  CopyText(out->oid, sizeof out->oid, value->oid);
  out->type = value->type;
  switch (value->type) {
    case SNMP_TYPE_OCTETS:
    case SNMP_TYPE_OID:
    case SNMP_TYPE_IPADDRESS:
    case SNMP_TYPE_OPAQUE: {
      std::memcpy(out->value, value->value, sizeof out->value);
      // The answer records never hold more than 255 bytes here; a length
      // outside the field is cut so that the terminator stays inside it.
      int32_t length = value->length;
      if (length < 0) length = 0;
      if (length > static_cast<int32_t>(sizeof out->value) - 1) length = sizeof out->value - 1;
      out->value[length] = '\0';
      out->length = length;
      break;
    }
    default:
      out->length = value->length;
      out->value[0] = '\0';
      break;
  }
}
