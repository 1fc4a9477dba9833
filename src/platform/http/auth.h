// The authentication schemes of an answer's challenges, as WinHTTP reports
// them (part of the WinHTTP stand-in, platform/http/http.h).
#ifndef TARNWICK_PLATFORM_HTTP_AUTH_H
#define TARNWICK_PLATFORM_HTTP_AUTH_H

#include <string>
#include <vector>

#include "platform/win_types.h"

namespace tarnwick {

struct HttpAuthSchemes {
  DWORD supported = 0;  // WINHTTP_AUTH_SCHEME_* bits of every known scheme offered
  DWORD first = 0;      // the bit of the first known scheme, in header order
};

// Reads the values of WWW-Authenticate (or Proxy-Authenticate) headers, in
// the order they came. A value may hold several challenges separated by
// commas; a challenge is a scheme name followed by nothing, a token or
// name=value parameters (whose quoted texts may hold commas). Scheme names
// compare case-insensitively; unknown schemes are passed over.
HttpAuthSchemes ParseAuthChallenges(const std::vector<std::string> &values);

}  // namespace tarnwick

#endif
