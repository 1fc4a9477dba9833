#include "platform/http/auth.h"

#include <strings.h>

#include "platform/http/http.h"

namespace tarnwick {
namespace {

DWORD SchemeBit(const std::string &name) {
  struct Scheme {
    const char *name;
    DWORD bit;
  };
  static const Scheme kSchemes[] = {
      {"Basic", WINHTTP_AUTH_SCHEME_BASIC},   {"NTLM", WINHTTP_AUTH_SCHEME_NTLM},
      {"Passport1.4", WINHTTP_AUTH_SCHEME_PASSPORT}, {"Digest", WINHTTP_AUTH_SCHEME_DIGEST},
      {"Negotiate", WINHTTP_AUTH_SCHEME_NEGOTIATE},
  };
  for (const Scheme &s : kSchemes) {
    if (strcasecmp(name.c_str(), s.name) == 0) return s.bit;
  }
  return 0;
}

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

// The elements of a header value: its text split at the commas that stand
// outside quoted strings.
std::vector<std::string> Elements(const std::string &value) {
  std::vector<std::string> out(1);
  bool quoted = false;
  for (size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    if (quoted && c == '\\' && i + 1 < value.size()) {
      out.back() += c;
      out.back() += value[++i];
      continue;
    }
    if (c == '"') quoted = !quoted;
    if (c == ',' && !quoted) {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

}  // namespace

HttpAuthSchemes ParseAuthChallenges(const std::vector<std::string> &values) {
  HttpAuthSchemes schemes;
  for (const std::string &value : values) {
    for (const std::string &element : Elements(value)) {
      size_t start = 0;
      while (start < element.size() && IsSpace(element[start])) ++start;
      size_t end = start;
      while (end < element.size() && !IsSpace(element[end]) && element[end] != '=') ++end;
      if (end == start) continue;
      size_t next = end;
      while (next < element.size() && IsSpace(element[next])) ++next;
      // "name=value" (or "name = value") is a parameter of the challenge
      // before it; a token68 after a scheme name starts with a space.
      if (next < element.size() && element[next] == '=') continue;
      DWORD bit = SchemeBit(element.substr(start, end - start));
      if (bit == 0) continue;
      if (schemes.supported == 0) schemes.first = bit;
      schemes.supported |= bit;
    }
  }
  return schemes;
}

}  // namespace tarnwick
