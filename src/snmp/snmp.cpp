#include "snmp/snmp.h"

#include <cstring>

#include "platform/settings.h"

namespace {

void CopyCommunity(OCTETS &community, const char *text) {
  size_t n = std::strlen(text);
  // The OCTETS form counts in 16 bits; a longer community keeps its first
  // 65535 bytes, so length and capacity always describe the allocation.
  if (n > 0xFFFF) n = 0xFFFF;
  auto *data = new unsigned char[n + 1];
  std::memcpy(data, text, n);
  data[n] = '\0';
  community.length = static_cast<uint16_t>(n);
  community.capacity = static_cast<uint16_t>(n);
  community.data = data;
}

void ReleaseCommunity(OCTETS &community) {
  delete[] community.data;
  community = OCTETS{0, 0, nullptr};
}

}  // namespace

// Fields that the constructors leave to later operations start at zero, so
// GetError_Sts and GetError_Idx report 0 before the first load.
SNMP::SNMP()
    : version(0),
      operation(0),
      itemCount(0),
      errorStatus(0),
      errorIndex(0),
      requestId(0),
      answerPduType(0),
      answerVarbindCount(0),
      answerRequestId(0),
      protocol(0),
      sendBuffer{},
      receiveBuffer{},
      requestLength(0),
      sentLength(0),
      waitSeconds(2),
      waitMicroseconds(0),
      loadExFlag(0),
      addressInfo{},
      useAddressInfo(0),
      readCommunity{0, 0, nullptr},
      writeCommunity{0, 0, nullptr} {}

SNMP::SNMP(const char *writeCommunityText, const char *readCommunityText, int op, int proto, int firstRequestId)
    : SNMP() {
  operation = op;
  protocol = proto;
  requestId = firstRequestId;
  // The delegated constructor has finished, so when a copy throws the
  // destructor releases what was already copied.
  CopyCommunity(writeCommunity, writeCommunityText);
  CopyCommunity(readCommunity, readCommunityText);
}

SNMP::SNMP(const char *writeCommunityText, int op, int proto, int firstRequestId)
    : SNMP(writeCommunityText, tarnwick::settings::DefaultReadCommunity().c_str(), op, proto, firstRequestId) {}

SNMP::~SNMP() {
  ReleaseCommunity(writeCommunity);
  ReleaseCommunity(readCommunity);
  ClearItems();
  useAddressInfo = 0;
}

void SNMP::SetAddress(const char *text) { addressText = text; }

void SNMP::SetAddressInfo(const addrinfo *info) {
  addressInfo = *info;
  useAddressInfo = 1;
}

std::string SNMP::GetAddress() const { return addressText; }
const addrinfo *SNMP::GetAddressInfo() const { return &addressInfo; }
bool SNMP::HasAddressInfo() const { return useAddressInfo != 0; }
int SNMP::GetOperation() const { return operation; }

void SNMP::ClearStatus() {
  version = 0;
  errorIndex = 0;
  errorStatus = 0;
  loadExFlag = 0;
}

// Resetting releases the communities the handle already holds: keeping them
// would lose their memory at every reset.
void SNMP::Reset(const char *writeCommunityText, const char *readCommunityText, int op, int proto,
                 int firstRequestId) {
  operation = op;
  protocol = proto;
  requestId = firstRequestId;
  OCTETS newWrite{0, 0, nullptr};
  CopyCommunity(newWrite, writeCommunityText);
  OCTETS newRead{0, 0, nullptr};
  try {
    CopyCommunity(newRead, readCommunityText);
  } catch (...) {
    ReleaseCommunity(newWrite);
    throw;
  }
  ReleaseCommunity(writeCommunity);
  ReleaseCommunity(readCommunity);
  writeCommunity = newWrite;
  readCommunity = newRead;
  useAddressInfo = 0;
}

void SNMP::ResetWithDefaultCommunity(const char *writeCommunityText, int op, int proto, int firstRequestId) {
  Reset(writeCommunityText, tarnwick::settings::DefaultReadCommunity().c_str(), op, proto, firstRequestId);
}
