// One HTTPS exchange with a device's web interface: its own session,
// connection and request on the WinHTTP layer, up to three sends, the
// caller's credentials offered only after a 401 (never by Basic), the whole
// body of a 200 answer read, everything closed again before it returns.
#ifndef TARNWICK_WEBIF_HTTP_REQUEST_H
#define TARNWICK_WEBIF_HTTP_REQUEST_H

#include <cstdint>
#include <string>

#include "log/kv_dbg_out.h"
#include "platform/http/http.h"

namespace tarnwick {

struct HTTP_RESULT {
  bool ok;           // the device answered 200 and the body was read to its end
  int32_t status;    // 99 nothing sent; 1000 an HTTPS step failed; 401 credentials
                     // refused or no usable scheme; else the HTTP status
  std::string response;  // the body as far as it was read
};

// verb, path and host are texts of the system code page (host: a numeric
// IPv4 or IPv6 address or a host name), body is sent byte for byte (POST
// documents as UTF-8, or empty). Port 443. The device's certificate is
// checked by the HTTP layer (platform/http/http.h); the settings decide against
// which CAs and whether at all. Throws only the platform's out-of-memory
// exception, and not for the body copy (that is status 99).
HTTP_RESULT http_request(const std::string &verb, const std::string &path, const std::string &host, std::string user,
                         std::string password, const std::string &body);

// The scheme credentials are offered by: the first of Negotiate, NTLM,
// Passport and Digest in supported; 0 when none (Basic is never chosen).
DWORD choose_auth_scheme(DWORD supported);

// The clean-up of one exchange: closes session, connection and request
// (each when not null), frees both buffers and deletes the log object.
void close_http_handles(CKvDbgOutA *log, HINTERNET session, HINTERNET connection, HINTERNET request, char *bodyCopy,
                        char *readBuffer);

}  // namespace tarnwick

#endif
