// The load of an SNMP handle that sends a set through the device web
// interface when the device offers it, and every other load over SNMP.
#ifndef TARNWICK_WEBIF_SNMP_OR_HTTPS_H
#define TARNWICK_WEBIF_SNMP_OR_HTTPS_H

#include <cstdint>
#include <string>
#include <vector>

#include "snmp/snmp.h"
#include "webif/json_item.h"

namespace tarnwick {

// A set (operation 3) whose capability probe reports the web interface goes
// over HTTPS, with its outcome final; anything else is the handle's Load.
// user and password are read only on the HTTPS road; reserved never.
int32_t select_snmp_or_https(SNMP *handle, int32_t reserved, const char *user, const char *password);

// The handle's items as one request through the web interface.
int32_t snmp_via_https(int32_t reserved, const char *user, const char *password, SNMP *handle);

// Sends list to the handle's device (its resolver record as numeric text,
// else its address text) and, after a 200, writes the n-th answer entry into
// the n-th item: the key as answer OID, answer type 2, the mapped code as
// answer integer. 0, or the mapped code of the last entry that was not 0;
// another status when the exchange did not end with 200 (items untouched);
// 99 when the record's address has no numeric text (nothing sent).
int32_t send_snmp_items(SNMP *handle, const std::string &user, const std::string &password,
                        std::vector<JSON_ITEM> list);

}  // namespace tarnwick

#endif
