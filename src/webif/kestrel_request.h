// A set through the device web interface at the level of one request: the
// objects become a JSON request document posted to "kestrel/mib", and the
// answer document comes back as one device code per object.
#ifndef TARNWICK_WEBIF_KESTREL_REQUEST_H
#define TARNWICK_WEBIF_KESTREL_REQUEST_H

#include <cstdint>
#include <string>
#include <vector>

#include "log/kv_dbg_out.h"
#include "webif/json_item.h"

namespace tarnwick {

// One object's result in an answer: its key as the device wrote it, and
// the device's code (0: set).
struct OID_STATUS {
  std::string key;
  int32_t code;
};

struct KESTREL_RESULT {
  int32_t status;                    // 99 until the exchange ran, then its status
  std::vector<OID_STATUS> entries;   // in answer order; only after a 200 whose answer parsed
  bool complete;                     // the exchange read the answer's body to its end
};

// The result code of a request that did not end with a 200 whose body was
// read whole, 0 when it did. After a 200 whose body was cut (a connection
// that closed early, the body's time bound or size cap) the device's
// per-object codes never came: that is 1000, never "every object set".
int32_t kestrel_failure(const KESTREL_RESULT &r);

// Posts items (none of type "status") to the device at host. An answer
// value that is no decimal number in the signed 32-bit range ends the
// reading there (logged); the entries before it stand.
KESTREL_RESULT kestrel_request(const std::string &host, std::string user, std::string password,
                               std::vector<JSON_ITEM> items);

// The library's result code of a device code: 0 stays 0, -1..-6 give
// 1001..1006, anything else 1099.
int32_t kestrel_code_to_result(int32_t code);

// Logs one answer entry as a success or an error with the device's code;
// nothing when log is null.
void log_entry_status(CKvDbgOutA *log, const OID_STATUS &entry);

}  // namespace tarnwick

#endif
