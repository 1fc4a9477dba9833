// Exports of the device web interface. None opens the module-state guard
// itself; the one-call bodies that two of them run open it.
#include "onecall/get_set_mibs.h"
#include "tarnwick.h"
#include "webif/confirm_password.h"
#include "webif/set_mibs.h"
#include "webif/snmp_or_https.h"

using tarnwick::LoadChoice;

extern "C" {

TW_API int SetMibViaHttps(SET_MIB_ITEM *items, int count, const char *host, const char *user, const char *password) {
  return tarnwick::set_mibs_from_list(items, count, host, user, password);
}

TW_API int ConfirmPasswordViaHttps(const char *host, const char *user, const char *password) {
  return tarnwick::confirm_password_request(host, user, password);
}

TW_API int LoadSnmpOrHttps(SNMP *handle, int reserved, const char *user, const char *password) {
  return tarnwick::select_snmp_or_https(handle, reserved, user, password);
}

TW_API int GetSetMIBsSnmpOrHttps(MIB_REQUEST *request, int reserved, const char *user, const char *password) {
  return tarnwick::GetSetMIBsImpl(request, LoadChoice::WebInterface(&LoadSnmpOrHttps, reserved, user, password));
}

TW_API int GetSetMIBsV6SnmpOrHttps(MIB_REQUEST *request, int reserved, const char *user, const char *password) {
  return tarnwick::GetSetMIBsV6Impl(request, LoadChoice::WebInterface(&LoadSnmpOrHttps, reserved, user, password));
}

}  // extern "C"
