#include "platform/cstring.h"

namespace tarnwick {

CString::CString(const char *text) : text_(text ? text : "") {}

CString &CString::operator=(const char *text) {
  text_ = text ? text : "";
  return *this;
}

int CString::Find(char c) const {
  std::string::size_type at = text_.find(c);
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

CString CString::Left(int count) const {
  if (count <= 0) return CString();
  return CString(text_.substr(0, static_cast<std::string::size_type>(count)));
}

CString CString::Mid(int first) const {
  if (first < 0) first = 0;
  if (static_cast<std::string::size_type>(first) >= text_.size()) return CString();
  return CString(text_.substr(static_cast<std::string::size_type>(first)));
}

}  // namespace tarnwick
