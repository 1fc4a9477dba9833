// Exports of the one-call requests and the utilities.
#include "onecall/get_set_mibs.h"
#include "onecall/utilities.h"
#include "platform/module_state.h"
#include "tarnwick.h"

using tarnwick::AfxGetStaticModuleState;
using tarnwick::LoadChoice;

extern "C" {

TW_API int GetSetMIBs(MIB_REQUEST *request) { return tarnwick::GetSetMIBsImpl(request, LoadChoice::Plain()); }

TW_API int GetSetMIBs2(MIB_REQUEST *request) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return tarnwick::GetSetMIBsImpl(request, LoadChoice::Plain());
}

TW_API int GetSetMIBsV6(MIB_REQUEST *request) {
  return tarnwick::GetSetMIBsV6Impl(request, LoadChoice::Plain());
}

TW_API int GetSetMIBs2V6(MIB_REQUEST *request) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return tarnwick::GetSetMIBsV6Impl(request, LoadChoice::Plain());
}

TW_API int GetMyIPAddress(char *buffer, int entrySize, int maxCount) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return tarnwick::GetMyIPAddressImpl(buffer, entrySize, maxCount);
}

TW_API int Get_VersionInfo(double *version) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  *version = tarnwick::kLibraryVersion;
  return 0;
}

}  // extern "C"
