// Exports of the library frame and the request handle.
#include "platform/module_state.h"
#include "platform/sockets.h"
#include "snmp/snmp.h"
#include "tarnwick.h"

using tarnwick::AfxGetStaticModuleState;

extern "C" {

TW_API int WinsockStart(void) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return tarnwick::WSAStartup(0x0101) == 0 ? 1 : 0;
}

TW_API void WinsockClose(void) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  tarnwick::WSACleanup();
}

TW_API void Init(const char *writeCommunity, int operation, int protocol, int firstRequestId, SNMP **out) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  *out = new SNMP(writeCommunity, operation, protocol, firstRequestId);
}

TW_API void Init2(const char *writeCommunity, const char *readCommunity, int operation, int protocol,
                  int firstRequestId, SNMP **out) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  *out = new SNMP(writeCommunity, readCommunity, operation, protocol, firstRequestId);
}

TW_API void SetAddress(const char *address, SNMP *handle) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  handle->SetAddress(address);
}

TW_API void SetAddressInfo(const struct addrinfo *info, SNMP *handle) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  handle->SetAddressInfo(info);
}

TW_API void SetOperation(int operation, SNMP *handle) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  handle->operation = operation;
}

TW_API void SetWaitTime(int seconds, int microseconds, SNMP *handle) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  handle->waitSeconds = seconds;
  handle->waitMicroseconds = microseconds;
}

TW_API int GetError_Sts(SNMP *handle) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return handle->errorStatus;
}

TW_API int GetError_Idx(SNMP *handle) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return handle->errorIndex;
}

TW_API void Quit(SNMP *handle) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  delete handle;
}

}  // extern "C"
