// The pieces of the WinHTTP stand-in (platform/http/http.h) that its files
// share: the URL rules, the map of libcurl's codes, the certificate policy
// and one send on a request's easy handle. The handles themselves are in
// platform/http/handles.h.
#ifndef TARNWICK_PLATFORM_HTTP_INTERNAL_H
#define TARNWICK_PLATFORM_HTTP_INTERNAL_H

#include <curl/curl.h>

#include <string>

#include "platform/http/handles.h"

namespace tarnwick {
namespace http_detail {

// URL rules (url.cpp).

// A host as it stands in a URL: IPv6 address text in brackets, its zone's
// '%' written as "%25".
std::string UrlHost(const std::string &host);

// Whether the text can only name a host: letters, digits, '-', '.' and '_'
// for names and IPv4 addresses, or an IPv6 address (brackets optional) with
// an optional zone of the same characters after '%'. Anything else would
// let the text reach into the URL's other parts (a user before '@', a path
// after '/'), so it names no host and its sends fail as for a name that
// does not resolve.
bool PlainHost(const std::string &host);

// WinHTTP's default escaping of an object name: every byte that may not
// stand in a URL is percent-encoded, '%' itself is left alone. A path
// without a leading slash gets one.
std::string UrlPath(const std::string &path);

// The WinHTTP code of a libcurl code (errors.cpp); a code without a
// closer match gives ERROR_WINHTTP_INTERNAL_ERROR.
DWORD FromCurl(CURLcode code);

// The certificate checks of one send, from the settings
// (certificates.cpp). caBundle is where the CA text handed to libcurl
// is put together.
void ApplyCertificatePolicy(CURL *curl, std::string *caBundle);

// One send (transfer.cpp).

// The header lines of a send: libcurl's own Accept, Content-Type and Expect
// switched off (WinHTTP sends none of them), then the caller's lines.
curl_slist *HeaderList(const std::string &extra);

// Whether this libcurl can carry out the scheme (a WINHTTP_AUTH_SCHEME_*
// bit).
bool CurlCanDo(DWORD scheme);

// Sets every option of one send on the request's easy handle, with the
// scheme's credentials (0: none), and carries it out: the answer's headers
// and body land in the request, its status (0 when none came) in *status.
// A transfer ended at one of the request's bounds (its body's whole bound,
// or nothing moving for a send or receive time-out) gives
// CURLE_OPERATION_TIMEDOUT.
CURLcode Perform(Request *r, DWORD scheme, curl_slist *headers, const char *body, DWORD bodyLength, long *status);

}  // namespace http_detail
}  // namespace tarnwick

#endif
