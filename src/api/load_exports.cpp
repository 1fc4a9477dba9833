// Exports of the loads.
#include "platform/module_state.h"
#include "snmp/snmp.h"
#include "tarnwick.h"

using tarnwick::AfxGetStaticModuleState;

extern "C" {

TW_API int Load(SNMP *handle) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return handle->Load();
}

TW_API int LoadEx(int reserved, SNMP *handle) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return handle->LoadEx(reserved);
}

TW_API int QuickLoad(SNMP *handle) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return handle->QuickLoad();
}

}  // extern "C"
