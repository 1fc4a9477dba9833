// SNMP: the request handle behind the exported handle functions. It lives in
// the global namespace because it is the type the public header declares
// opaquely as `struct SNMP`.
#ifndef TARNWICK_SNMP_SNMP_H
#define TARNWICK_SNMP_SNMP_H

#include <netdb.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "snmp/oid_mess.h"
#include "tarnwick.h"

namespace tarnwick {

constexpr int kMessageBufferSize = 1536;  // every message is built in this
constexpr int kMaxDatagram = 1500;        // the most a receive takes

// One answer kept by a discovery.
struct DISCOVERY_RECORD {
  char address[21];
  std::vector<OID_VALUE> values;
  int32_t errorStatus;
};

}  // namespace tarnwick

struct SNMP {
  SNMP(const char *writeCommunity, const char *readCommunity, int operation, int protocol, int firstRequestId);
  SNMP(const char *writeCommunity, int operation, int protocol, int firstRequestId);
  SNMP();
  virtual ~SNMP();
  SNMP(const SNMP &) = delete;
  SNMP &operator=(const SNMP &) = delete;

  // Frame and accessors.
  void SetAddress(const char *text);
  void SetAddressInfo(const addrinfo *info);
  std::string GetAddress() const;
  const addrinfo *GetAddressInfo() const;
  bool HasAddressInfo() const;
  int GetOperation() const;
  void ClearStatus();
  void Reset(const char *writeCommunity, const char *readCommunity, int operation, int protocol,
             int firstRequestId);
  void ResetWithDefaultCommunity(const char *writeCommunity, int operation, int protocol, int firstRequestId);

  // Items.
  int SetItems(const OID_VALUE *records, int count);
  int AddItem(const OID_VALUE *record);
  void ClearItems();
  int GetItemValue(int index, char *buffer, int *length);
  int GetItemRecord(int index, OID_VALUE *record);
  int GetItemRecords(OID_VALUE *records, int count);
  void ConvertHexValue(tarnwick::OID_MESS *item);

  // Loads and the exchange.
  using Clock = std::chrono::steady_clock;
  int Load();
  int LoadEx(int reserved);
  int LoadGet(int reserved);
  int LoadSet(int reserved);
  int Exchange();
  int QuickLoad();
  // After waiting up to the handle's wait for writability: the bytes sent, or
  // -1 (not writable in time, or the send failed).
  int SendTo(int socket, const unsigned char *data, int length, const sockaddr *to, int toLength);
  // After waiting for readability up to what remains of the handle's wait
  // counted from waitStart: the datagram's length with its sender in from,
  // or -1 (nothing in time, or the receive failed, as for a datagram longer
  // than size).
  int ReceiveFrom(int socket, unsigned char *buffer, int size, sockaddr *from, int *fromLength,
                  Clock::time_point waitStart);

  // Discovery.
  int Discover(const char *destination, int seconds);
  int DiscoverWithBind(const char *destination, const char *localAddress, int seconds);
  int DiscoverIp(const char *destination, uint32_t milliseconds);
  int DiscoverIpBound(const char *destination, const char *localAddress, uint32_t milliseconds);
  int DiscoverIpx(const char *destination, uint32_t milliseconds);
  int GetDiscoveryRecord(int index, DISCOVERY_VALUE *out, int count);
  static void ToDiscoveryValue(const OID_VALUE *value, DISCOVERY_VALUE *out);

  int32_t version;
  int32_t operation;
  int32_t itemCount;
  int32_t errorStatus;
  int32_t errorIndex;
  int32_t requestId;
  int32_t answerPduType;
  int32_t answerVarbindCount;
  int32_t answerRequestId;
  int32_t protocol;
  std::string addressText;
  std::vector<tarnwick::OID_MESS *> items;
  unsigned char sendBuffer[tarnwick::kMessageBufferSize];
  unsigned char receiveBuffer[tarnwick::kMessageBufferSize];
  uint16_t requestLength;
  int32_t sentLength;
  std::vector<tarnwick::DISCOVERY_RECORD> discoveryRecords;
  int32_t waitSeconds;
  int32_t waitMicroseconds;
  int32_t loadExFlag;
  addrinfo addressInfo;
  int32_t useAddressInfo;
  OCTETS readCommunity;
  OCTETS writeCommunity;
};

#endif
