// The items of an SNMP handle as the web interface's JSON items, and the
// answer keys back into OID buffers.
#ifndef TARNWICK_WEBIF_OID_MESS_JSON_H
#define TARNWICK_WEBIF_OID_MESS_JSON_H

#include <cstdint>
#include <string>
#include <vector>

#include "snmp/snmp.h"
#include "webif/json_item.h"

namespace tarnwick {

// Appends one item per handle item, in the handle's order: the request OID
// as the key (arcs as signed 32-bit numbers), ValueTypeKey of the request
// type, and the request value as text. reserved is not read.
void oid_mess_to_json_items(SNMP *handle, int32_t reserved, std::vector<JSON_ITEM> &list);

// "int_value" (2), "hex_value" (7), else "string_value".
std::string ValueTypeKey(int32_t requestType);

// The dotted text into out's arcs (a negative number as its two's
// complement). out's count becomes 0, its arcs untouched, when a piece holds
// no decimal number in the signed 32-bit range or there are more pieces
// than out's capacity.
void oid_text_to_oid(const char *text, OID_ARCS *out);

}  // namespace tarnwick

#endif
