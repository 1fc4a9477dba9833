// The password check: the device's template information fetched with the
// caller's credentials; only the HTTP status matters.
#ifndef TARNWICK_WEBIF_CONFIRM_PASSWORD_H
#define TARNWICK_WEBIF_CONFIRM_PASSWORD_H

#include <cstdint>
#include <string>

namespace tarnwick {

// The exchange's status: 200 when the device accepted the request (with or
// without asking for the credentials), 401 when it refused them, 99, 1000
// or another HTTP status. The answer's body is not looked at.
int32_t confirm_password_request(const std::string &host, std::string user, std::string password);

}  // namespace tarnwick

#endif
