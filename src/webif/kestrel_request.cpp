#include "webif/kestrel_request.h"

#include <exception>
#include <new>

#include "webif/ansi_text.h"
#include "webif/decimal_text.h"
#include "webif/http_request.h"
#include "webif/json_text.h"
#include "webif/kestrel_texts.h"
#include "webif/web_log.h"
#include "webif/webif_result.h"

namespace tarnwick {

KESTREL_RESULT kestrel_request(const std::string &host, std::string user, std::string password,
                               std::vector<JSON_ITEM> items) {
  WebLog log;
  KESTREL_RESULT result{kWebifNotSent, {}, false};
  try {
    std::string document;
    if (!JsonObjectConvertToStr(document, std::move(items))) {
      TW_WEB_TRACE(log.get(), kLogLevel, "Json convert failed.\n");
      return result;
    }
    const std::string utf8 = AnsiToUtf8(document);
    TW_WEB_TRACE(log.get(), kLogLevel, "http_request data: %s\n", utf8.c_str());

    HTTP_RESULT answer = http_request(VERB_POST, KESTREL_MIB_PATH, host, std::move(user), std::move(password), utf8);
    result.status = answer.status;
    result.complete = answer.ok;
    TW_WEB_TRACE(log.get(), kLogLevel, "http_request finished. status_code: %d, Response: %s\n", result.status,
             answer.response.c_str());
    if (!answer.ok || answer.status != kWebifStatusOk) return result;

    std::vector<JSON_ITEM> parsed;
    if (!JsonStrConvertToObject(answer.response, parsed)) return result;
    // The type names are not looked at: a device answers each code as a
    // "status" item, whose value the scan already took unquoted.
    for (const JSON_ITEM &item : parsed) result.entries.push_back(OID_STATUS{item.key, DecimalToInt32(item.value)});
  } catch (const std::bad_alloc &) {
    throw;  // exhausted memory is the caller's, never a code
  } catch (const std::exception &e) {
    TW_WEB_TRACE(log.get(), kExceptionLogLevel, "kestrel_request Error : %s\n", e.what());
  }
  return result;
}

int32_t kestrel_failure(const KESTREL_RESULT &r) {
  if (r.status != kWebifStatusOk) return r.status;
  return r.complete ? kWebifOk : kWebifHttpsStepFailed;
}

void log_entry_status(CKvDbgOutA *log, const OID_STATUS &entry) {
  if (entry.code != 0)
    TW_WEB_TRACE(log, kLogLevel, "OID:%s   status:Error   Error code:%d\n", entry.key.c_str(), entry.code);
  else
    TW_WEB_TRACE(log, kLogLevel, "OID:%s   status:Success\n", entry.key.c_str());
}

int32_t kestrel_code_to_result(int32_t code) {
  if (code == 0) return kWebifOk;
  if (code >= -6 && code <= -1) return kWebifDeviceCodeFirst - 1 - code;
  return kWebifOtherDeviceCode;
}

}  // namespace tarnwick
