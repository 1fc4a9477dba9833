#include <arpa/inet.h>

#include <cstring>
#include <string>

#include "platform/http/internal.h"

namespace tarnwick {
namespace http_detail {

std::string UrlHost(const std::string &host) {
  if (host.find(':') == std::string::npos || host.front() == '[') return host;
  std::string out = "[";
  for (char c : host) out += c == '%' ? std::string("%25") : std::string(1, c);
  return out + "]";
}

bool PlainHost(const std::string &host) {
  auto plain = [](const std::string &text) {
    if (text.empty()) return false;
    for (unsigned char c : text) {
      bool letterOrDigit = (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
      if (!letterOrDigit && c != '.' && c != '-' && c != '_') return false;
    }
    return true;
  };
  std::string h = host;
  if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  if (h.find(':') == std::string::npos) return h.size() == host.size() && plain(h);
  size_t zone = h.find('%');
  if (zone != std::string::npos && !plain(h.substr(zone + 1))) return false;
  in6_addr address;
  return inet_pton(AF_INET6, h.substr(0, zone).c_str(), &address) == 1;
}

std::string UrlPath(const std::string &path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = path.empty() || path.front() != '/' ? "/" : "";
  for (unsigned char c : path) {
    if (c <= 0x20 || c >= 0x7F || std::strchr("\"#<>\\^`{|}", c) != nullptr) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace http_detail
}  // namespace tarnwick
