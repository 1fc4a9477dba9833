#include "webif/oid_mess_json.h"

#include "webif/decimal_text.h"

namespace tarnwick {
namespace {

std::string OctetText(const OCTETS *octets) {
  return octets ? std::string(reinterpret_cast<const char *>(octets->data), octets->length) : std::string();
}

std::string ValueText(const OID_MESS &item) {
  switch (item.requestType) {
    case SNMP_TYPE_INTEGER:
      return std::to_string(item.requestInteger);
    case SNMP_TYPE_HEX:  // the caller's hex text, not turned into bytes here
    case SNMP_TYPE_OCTETS:
      return OctetText(item.requestOctets);
    case SNMP_TYPE_IPADDRESS: {
      std::string text;
      if (!item.requestOctets) return text;
      for (uint16_t i = 0; i < item.requestOctets->length; ++i) {
        if (i) text += '.';
        text += std::to_string(item.requestOctets->data[i]);
      }
      return text;
    }
    // The other types go as "string_value" too. Where the item holds a value
    // it is sent as its usual text: a Counter32 as its unsigned number, an
    // OBJECT IDENTIFIER in dotted form. The rest (a get's NULL, Opaque, 1,
    // and Gauge32 and TimeTicks, whose numbers this road does not send) go
    // with the empty text.
    case SNMP_TYPE_COUNTER32:
      return std::to_string(static_cast<uint32_t>(item.requestInteger));
    case SNMP_TYPE_OID:
      return JoinArcs(item.requestOidValue, false);
    default:
      return std::string();
  }
}

}  // namespace

void oid_mess_to_json_items(SNMP *handle, int32_t, std::vector<JSON_ITEM> &list) {
  for (const OID_MESS *item : handle->items)
    list.push_back(JSON_ITEM{JoinArcs(item->requestOid, true), ValueTypeKey(item->requestType), ValueText(*item)});
}

std::string ValueTypeKey(int32_t requestType) {
  if (requestType == SNMP_TYPE_INTEGER) return "int_value";
  if (requestType == SNMP_TYPE_HEX) return "hex_value";
  return "string_value";
}

void oid_text_to_oid(const char *text, OID_ARCS *out) {
  const std::string dotted(text);
  std::vector<uint32_t> arcs;
  size_t start = 0;
  for (;;) {
    const size_t dot = dotted.find('.', start);
    int32_t arc = 0;
    if (ReadDecimalInt32(dotted.substr(start, dot == std::string::npos ? std::string::npos : dot - start), &arc) !=
        DecimalRead::kOk) {
      out->count = 0;
      return;
    }
    arcs.push_back(static_cast<uint32_t>(arc));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  if (arcs.size() > out->capacity) {
    out->count = 0;
    return;
  }
  for (size_t i = 0; i < arcs.size(); ++i) out->arcs[i] = arcs[i];
  out->count = static_cast<uint16_t>(arcs.size());
}

}  // namespace tarnwick
