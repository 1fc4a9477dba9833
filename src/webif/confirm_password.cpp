#include "webif/confirm_password.h"

#include "webif/http_request.h"
#include "webif/kestrel_texts.h"

namespace tarnwick {

int32_t confirm_password_request(const std::string &host, std::string user, std::string password) {
  return http_request(VERB_GET, KESTREL_DEVICE_INFO_PATH, host, std::move(user), std::move(password), std::string())
      .status;
}

}  // namespace tarnwick
