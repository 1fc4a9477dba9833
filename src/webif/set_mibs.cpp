#include "webif/set_mibs.h"

#include "webif/kestrel_request.h"
#include "webif/web_log.h"
#include "webif/webif_result.h"

namespace tarnwick {
namespace {

const char kNoTypeName[] = "ERROR";

}  // namespace

int32_t set_mibs_from_list(const SET_MIB_ITEM *items, int32_t count, const char *host, const char *user,
                           const char *password) {
  std::vector<JSON_ITEM> list;
  for (int32_t i = 0; i < count; ++i) {
    // The type is looked at before the texts, so a refused record's
    // pointers are never read.
    std::string name = set_type_to_json_name(items[i].type);
    if (name == kNoTypeName) return kWebifTypeOutsideTable;
    list.push_back(JSON_ITEM{items[i].oid, std::move(name), items[i].value});
  }
  return send_set_items(host, user, password, std::move(list));
}

std::string set_type_to_json_name(int32_t type) {
  switch (type) {
    case 1: return "int_value";
    case 2: return "string_value";
    case 3: return "hex_value";
    default: return kNoTypeName;
  }
}

int32_t send_set_items(const std::string &host, const std::string &user, const std::string &password,
                       std::vector<JSON_ITEM> items) {
  WebLog log;
  KESTREL_RESULT r = kestrel_request(host, user, password, std::move(items));
  if (const int32_t failure = kestrel_failure(r)) return failure;
  int32_t code = kWebifOk;
  for (const OID_STATUS &entry : r.entries) {
    if (entry.code != 0) code = kestrel_code_to_result(entry.code);
    log_entry_status(log.get(), entry);
  }
  return code;
}

}  // namespace tarnwick
