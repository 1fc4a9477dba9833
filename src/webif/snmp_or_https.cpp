#include "webif/snmp_or_https.h"

#include "platform/resolver.h"
#include "webif/kestrel_probe.h"
#include "webif/kestrel_request.h"
#include "webif/oid_mess_json.h"
#include "webif/web_log.h"
#include "webif/webif_result.h"

namespace tarnwick {

int32_t select_snmp_or_https(SNMP *handle, int32_t reserved, const char *user, const char *password) {
  if (handle->GetOperation() == SNMP_OP_SET && check_kestrel_support(handle))
    return snmp_via_https(reserved, user, password, handle);
  return handle->Load();
}

int32_t snmp_via_https(int32_t reserved, const char *user, const char *password, SNMP *handle) {
  std::vector<JSON_ITEM> list;
  oid_mess_to_json_items(handle, reserved, list);
  return send_snmp_items(handle, user, password, std::move(list));
}

int32_t send_snmp_items(SNMP *handle, const std::string &user, const std::string &password,
                        std::vector<JSON_ITEM> list) {
  WebLog log;
  std::string host;
  if (handle->HasAddressInfo()) {
    TW_WEB_TRACE(log.get(), kLogLevel, "Get V6 Address\n");
    // A record whose address has no numeric text leaves nothing to send
    // to: the request is not built.
    if (!NumericHostOf(handle->GetAddressInfo(), &host)) return kWebifNotSent;
  } else {
    TW_WEB_TRACE(log.get(), kLogLevel, "Get V4 Address\n");
    host = handle->GetAddress();
  }

  KESTREL_RESULT r = kestrel_request(host, user, password, std::move(list));
  if (const int32_t failure = kestrel_failure(r)) return failure;
  int32_t code = kWebifOk;
  // Entries past the last item answer objects this handle did not send:
  // they are passed over, neither written nor logged, and do not decide the
  // result.
  const size_t written = r.entries.size() < handle->items.size() ? r.entries.size() : handle->items.size();
  for (size_t i = 0; i < written; ++i) {
    const OID_STATUS &entry = r.entries[i];
    OID_MESS *item = handle->items[i];
    const int32_t mapped = kestrel_code_to_result(entry.code);
    if (item->answerOid) oid_text_to_oid(entry.key.c_str(), item->answerOid);
    item->answerInteger = mapped;
    item->answerType = SNMP_TYPE_INTEGER;
    if (entry.code != 0) code = mapped;
    log_entry_status(log.get(), entry);
  }
  return code;
}

}  // namespace tarnwick
