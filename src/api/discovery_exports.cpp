// Exports of broadcast discovery.
#include "platform/module_state.h"
#include "snmp/snmp.h"
#include "tarnwick.h"

using tarnwick::AfxGetStaticModuleState;

extern "C" {

TW_API int BroadCastLoad(const char *destination, int timeoutSeconds, SNMP *handle) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return handle->Discover(destination, timeoutSeconds);
}

TW_API int BroadCastLoadBind(const char *destination, const char *localAddress, int timeoutSeconds, SNMP *handle) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return handle->DiscoverWithBind(destination, localAddress, timeoutSeconds);
}

TW_API int GetBroadCastSize(SNMP *handle) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return static_cast<int>(handle->discoveryRecords.size());
}

TW_API int GetBroadCastValue(int index, DISCOVERY_VALUE *out, int count, SNMP *handle) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return handle->GetDiscoveryRecord(index, out, count);
}

}  // extern "C"
