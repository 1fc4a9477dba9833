// Exports of the gmain family. They open no module-state guard. The host
// texts that SetIP2, gmain2 and gmain2_timeout copy are the family's only
// allocations; no exception may leave these exports, so running out of
// memory there ends the call with the family's failure result.
#include <new>

#include "legacy/gmain.h"
#include "legacy/gmain_result.h"
#include "tarnwick.h"

extern "C" {

TW_API void snmp_init(SNMP_MSG *msg, int count) { tarnwick::SnmpInit(msg, count); }

TW_API void snmp_init2(SNMP_MSG *msg, int count) { tarnwick::SnmpInit2(msg, count); }

TW_API int SetIP2(const char *host) {
  try {
    return tarnwick::SetTarget(host);
  } catch (const std::bad_alloc &) {
    return tarnwick::kTargetNotResolved;
  }
}

TW_API const char *GetIP(void) { return tarnwick::TargetIp(); }

TW_API int gmain(SNMP_MSG *msg, GMAIN_VAR *vars, int count) {
  try {
    return tarnwick::Gmain(msg, vars, count);
  } catch (const std::bad_alloc &) {
    return tarnwick::kGmainFailed;
  }
}

TW_API int gmain2(SNMP_MSG *msg, GMAIN_VAR *vars, int count, const char *host) {
  try {
    return tarnwick::Gmain2(msg, vars, count, host, 2);
  } catch (const std::bad_alloc &) {
    return tarnwick::kGmainFailed;
  }
}

TW_API int gmain2_timeout(SNMP_MSG *msg, GMAIN_VAR *vars, int count, const char *host, int timeoutSeconds) {
  try {
    return tarnwick::Gmain2(msg, vars, count, host, timeoutSeconds);
  } catch (const std::bad_alloc &) {
    return tarnwick::kGmainFailed;
  }
}

}  // extern "C"
