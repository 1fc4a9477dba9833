// The result codes of the web-interface calls (LoadSnmpOrHttps and
// SetMibViaHttps, ConfirmPasswordViaHttps, and a set the one-call entries
// send over HTTPS). Any value not named here is an HTTP status other than
// 200 and 401, as the device sent it.
#ifndef TARNWICK_WEBIF_WEBIF_RESULT_H
#define TARNWICK_WEBIF_WEBIF_RESULT_H

#include <cstdint>

namespace tarnwick {

enum WebifResult : int32_t {
  kWebifOk = 0,                   // every object was set
  kWebifNotSent = 99,             // the request was not built or not sent
  kWebifStatusOk = 200,           // HTTP 200: the device took the request
  kWebifUnauthorized = 401,       // HTTP 401: the credentials refused, or no scheme the library uses
  kWebifHttpsStepFailed = 1000,   // an HTTPS step failed (unreachable, certificate refused),
                                  //   or a set's 200 whose body was not read whole
  kWebifDeviceCodeFirst = 1001,   // 1001..1006: the device's code -1..-6 for an object,
  kWebifDeviceCodeLast = 1006,    //   1001 for -1
  kWebifTypeOutsideTable = 1098,  // a record's type is outside 1..3; nothing sent
  kWebifOtherDeviceCode = 1099,   // any other device code but 0
};

}  // namespace tarnwick

#endif
