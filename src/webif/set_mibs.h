// The set by list: the caller's SET_MIB_ITEM records written straight
// through the device web interface, without asking the device anything
// first, and the one result code of the whole list.
#ifndef TARNWICK_WEBIF_SET_MIBS_H
#define TARNWICK_WEBIF_SET_MIBS_H

#include <cstdint>
#include <string>
#include <vector>

#include "tarnwick.h"
#include "webif/json_item.h"

namespace tarnwick {

// Sets the first count records (none when count is 0 or negative). 0 when
// every answer entry reports 0 (or there is none); 1001..1006 or 1099 the
// mapped code of the last entry that did not; 1098 a record's type is
// outside 1..3 (nothing sent); else the exchange's status (99 nothing sent,
// as for an empty list; 401; 1000; the HTTP status).
int32_t set_mibs_from_list(const SET_MIB_ITEM *items, int32_t count, const char *host, const char *user,
                           const char *password);

// "int_value" (1), "string_value" (2), "hex_value" (3), else "ERROR".
std::string set_type_to_json_name(int32_t type);

// Sends items and logs each answer entry as a success or an error. The
// result as set_mibs_from_list's; the entries are taken in the order they
// come, not matched against the items.
int32_t send_set_items(const std::string &host, const std::string &user, const std::string &password,
                       std::vector<JSON_ITEM> items);

}  // namespace tarnwick

#endif
