// Text conversions of the web interface: every text handed to the HTTP
// layer goes from the system code page to wide text, request bodies from the
// system code page to UTF-8.
#ifndef TARNWICK_WEBIF_ANSI_TEXT_H
#define TARNWICK_WEBIF_ANSI_TEXT_H

#include <string>

namespace tarnwick {

// text decoded from the system code page, up to its first NUL; bytes that
// do not convert become U+FFFD.
std::wstring AnsiToWide(const std::string &text);

// AnsiToWide of text encoded as UTF-8, without a byte order mark.
std::string AnsiToUtf8(const std::string &text);

}  // namespace tarnwick

#endif
