// Exports of a handle's items.
#include "platform/module_state.h"
#include "snmp/snmp.h"
#include "tarnwick.h"

using tarnwick::AfxGetStaticModuleState;

extern "C" {

TW_API int SetOidMess(OID_VALUE *records, int count, SNMP *handle) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return handle->SetItems(records, count);
}

TW_API void OidMessClear(SNMP *handle) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  handle->ClearItems();
}

TW_API int GetValue(int index, char *buffer, int *length, SNMP *handle) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return handle->GetItemValue(index, buffer, length);
}

TW_API int GetValueEx(int index, OID_VALUE *record, SNMP *handle) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return handle->GetItemRecord(index, record);
}

TW_API int GetValuesEx(OID_VALUE *records, int count, SNMP *handle) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return handle->GetItemRecords(records, count);
}

}  // extern "C"
