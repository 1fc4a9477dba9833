#include "platform/registry_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>

#include "platform/load_order.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/trusted_file.h"

namespace tarnwick {
namespace {

constexpr std::string_view kHeaderVersion5 = "Windows Registry Editor Version 5.00";
constexpr std::string_view kHeaderRegedit4 = "REGEDIT4";
constexpr std::string_view kRoot = "HKEY_LOCAL_MACHINE";
constexpr uint32_t kReplacement = 0xFFFD;
constexpr int kEnd = -1;  // the line reader's byte past the last

enum class Format { kUnknown, kVersion5, kRegedit4 };

char FoldCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// A name as the tables hold it, so that equal names are equal strings.
std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char &c : folded) c = FoldCase(c);
  return folded;
}

// Windows folds every letter; the names this library reads are ASCII.
bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  return true;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && EqualNoCase(s.substr(0, prefix.size()), prefix);
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// 1 to 8 hex digits and nothing else.
bool ParseHexNumber(std::string_view s, uint32_t *value) {
  if (s.empty() || s.size() > 8) return false;
  uint32_t v = 0;
  for (char c : s) {
    int d = HexDigit(c);
    if (d < 0) return false;
    v = (v << 4) | static_cast<uint32_t>(d);
  }
  *value = v;
  return true;
}

bool IsHighSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// UTF-16LE bytes (an odd last byte is dropped) as UTF-8; an unpaired
// surrogate becomes U+FFFD, as the system's conversion makes it.
std::string Utf16LeToUtf8(const std::string &bytes) {
  std::string out;
  const size_t units = bytes.size() / 2;
  auto unit = [&](size_t i) {
    return static_cast<uint32_t>(static_cast<unsigned char>(bytes[2 * i])) |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[2 * i + 1])) << 8;
  };
  for (size_t i = 0; i < units; ++i) {
    uint32_t u = unit(i);
    if (IsHighSurrogate(u) && i + 1 < units && IsLowSurrogate(unit(i + 1))) {
      AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (unit(i + 1) - 0xDC00));
      ++i;
    } else if (IsHighSurrogate(u) || IsLowSurrogate(u)) {
      AppendUtf8(out, kReplacement);
    } else {
      AppendUtf8(out, u);
    }
  }
  return out;
}

struct PhysicalLine {
  std::string text;      // without the line end and trailing blanks; cut when too long
  bool tooLong = false;  // longer than kRegistryMaxLine
  bool continues = false;  // ends in a backslash (which is left out of text)
};

// The file's lines as UTF-8, whichever of the two encodings it is in.
class LineReader {
 public:
  explicit LineReader(std::string_view bytes) : bytes_(bytes) {
    if (bytes_.substr(0, 2) == "\xFF\xFE") {
      utf16_ = true;
      position_ = 2;
    } else if (bytes_.substr(0, 3) == "\xEF\xBB\xBF") {
      position_ = 3;  // UTF-8 byte-order mark
    }
  }

  // False at the end of the file.
  bool Next(PhysicalLine *line) {
    line->text.clear();
    line->tooLong = false;
    char last = 0;  // last character that is not a blank, over the whole line
    uint32_t cp;
    bool any = false;
    while (CodePoint(&cp)) {
      any = true;
      if (cp == '\n') break;
      if (cp >= 0x80 || !IsSpace(static_cast<char>(cp))) last = cp < 0x80 ? static_cast<char>(cp) : 0;
      if (line->text.size() >= kRegistryMaxLine)
        line->tooLong = true;
      else if (utf16_)
        AppendUtf8(line->text, cp);
      else
        line->text.push_back(static_cast<char>(cp));
    }
    while (!line->text.empty() && IsSpace(line->text.back())) line->text.pop_back();
    line->continues = last == '\\';
    if (line->continues && !line->tooLong) line->text.pop_back();
    return any;
  }

 private:
  int Byte() { return position_ < bytes_.size() ? static_cast<unsigned char>(bytes_[position_++]) : kEnd; }

  // The next UTF-16 code unit, or -1 at the end (an odd last byte is dropped).
  int Unit() {
    if (pendingUnit_ >= 0) {
      int u = pendingUnit_;
      pendingUnit_ = -1;
      return u;
    }
    int lo = Byte();
    int hi = lo == kEnd ? kEnd : Byte();
    if (hi == kEnd) return -1;
    return lo | (hi << 8);
  }

  bool CodePoint(uint32_t *cp) {
    if (!utf16_) {
      // UTF-8 bytes pass through as they are: the parser only looks at ASCII.
      int b = Byte();
      if (b == kEnd) return false;
      *cp = static_cast<uint32_t>(b);
      return true;
    }
    int u = Unit();
    if (u < 0) return false;
    if (IsHighSurrogate(static_cast<uint32_t>(u))) {
      int next = Unit();
      if (next >= 0 && IsLowSurrogate(static_cast<uint32_t>(next))) {
        *cp = 0x10000 + ((static_cast<uint32_t>(u) - 0xD800) << 10) + (static_cast<uint32_t>(next) - 0xDC00);
        return true;
      }
      pendingUnit_ = next;
      *cp = kReplacement;
    } else if (IsLowSurrogate(static_cast<uint32_t>(u))) {
      *cp = kReplacement;
    } else {
      *cp = static_cast<uint32_t>(u);
    }
    return true;
  }

  std::string_view bytes_;
  size_t position_ = 0;
  bool utf16_ = false;
  int pendingUnit_ = -1;
};

// A line with its continuation lines joined (their leading blanks dropped).
// False at the end of the file; *skip when the whole is too long to read or
// the file ends inside it.
bool ReadLogicalLine(LineReader *reader, std::string *line, bool *skip) {
  PhysicalLine part;
  if (!reader->Next(&part)) return false;
  *skip = part.tooLong;
  *line = part.text;
  while (part.continues) {
    if (!reader->Next(&part)) {
      *skip = true;  // the file ends where more was announced: the value is incomplete
      break;
    }
    std::string_view more = Trim(part.text);
    if (part.tooLong || line->size() + more.size() > kRegistryMaxLine) *skip = true;
    if (!*skip) line->append(more);
  }
  return true;
}

// "[HKEY_LOCAL_MACHINE\path]" gives path; false for another root, a
// deletion "[-...]" (an export has none) or a line that is no section.
bool ParseSection(std::string_view line, std::string *path) {
  if (line.size() < 2 || line.front() != '[' || line.back() != ']') return false;
  std::string_view inside = line.substr(1, line.size() - 2);
  size_t slash = inside.find('\\');
  if (!EqualNoCase(inside.substr(0, slash), kRoot)) return false;
  path->assign(slash == std::string_view::npos ? std::string_view() : inside.substr(slash + 1));
  return true;
}

// A quoted text from s[*pos] == '"' on; *pos ends after the closing quote.
bool ParseQuoted(std::string_view s, size_t *pos, std::string *out) {
  for (++*pos; *pos < s.size();) {
    char c = s[(*pos)++];
    if (c == '"') return true;
    if (c == '\\' && *pos < s.size() && (s[*pos] == '\\' || s[*pos] == '"')) c = s[(*pos)++];
    out->push_back(c);
  }
  return false;
}

// "01,ff,2a" (blanks allowed around the bytes, a trailing comma tolerated).
bool ParseHexBytes(std::string_view s, std::string *out) {
  out->clear();
  s = Trim(s);
  while (!s.empty()) {
    size_t comma = s.find(',');
    std::string_view token = Trim(s.substr(0, comma));
    uint32_t byte;
    if (token.size() > 2 || !ParseHexNumber(token, &byte)) return false;
    out->push_back(static_cast<char>(byte));
    if (comma == std::string_view::npos) break;
    s = Trim(s.substr(comma + 1));
  }
  return true;
}

bool ParseValue(std::string_view line, Format format, std::string *name, RegistryValue *value) {
  size_t pos = 0;
  if (line.front() == '@') {
    pos = 1;
  } else if (line.front() != '"' || !ParseQuoted(line, &pos, name)) {
    return false;
  }
  std::string_view rest = Trim(line.substr(pos));
  if (rest.empty() || rest.front() != '=') return false;
  rest = Trim(rest.substr(1));

  if (!rest.empty() && rest.front() == '"') {
    size_t end = 0;
    if (!ParseQuoted(rest, &end, &value->data) || end != rest.size()) return false;
    value->data.push_back('\0');
    value->type = REG_SZ;
    return true;
  }
  if (StartsWithNoCase(rest, "dword:")) {
    uint32_t number;
    if (!ParseHexNumber(Trim(rest.substr(6)), &number)) return false;
    value->data.clear();
    for (int i = 0; i < 4; ++i) value->data.push_back(static_cast<char>((number >> (8 * i)) & 0xFF));
    value->type = REG_DWORD;
    return true;
  }
  std::string_view bytes;
  if (StartsWithNoCase(rest, "hex:")) {
    value->type = REG_BINARY;
    bytes = rest.substr(4);
  } else if (StartsWithNoCase(rest, "hex(")) {
    size_t close = rest.find(')');
    if (close == std::string_view::npos || close + 1 >= rest.size() || rest[close + 1] != ':') return false;
    if (!ParseHexNumber(rest.substr(4, close - 4), &value->type)) return false;
    bytes = rest.substr(close + 2);
  } else {
    return false;  // includes "name"=-, a deletion, which an export never holds
  }
  if (!ParseHexBytes(bytes, &value->data)) return false;
  const bool text = value->type == REG_SZ || value->type == REG_EXPAND_SZ || value->type == REG_MULTI_SZ;
  if (text && format == Format::kVersion5) value->data = Utf16LeToUtf8(value->data);
  return true;
}

// Closes the descriptor on every way out of the read, the out-of-memory
// exception of the buffer's allocation included.
class OpenFile {
 public:
  explicit OpenFile(const char *path) : fd_(open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}
  ~OpenFile() {
    if (fd_ >= 0) close(fd_);
  }
  OpenFile(const OpenFile &) = delete;
  OpenFile &operator=(const OpenFile &) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// The bytes of the file at `path`, at most as many as it held when it was
// opened; empty when it is missing, unreadable, no regular file, larger
// than kRegistryMaxFile or not trusted (platform/trusted_file.h). The open
// does not block, so that a FIFO cannot hold the caller, and the size bound
// keeps a file that grows while it is read from holding it.
std::string ReadFileBytes(const char *path) {
  std::string bytes;
  const std::string trusted = TrustedFilePath(path);
  if (trusted.empty()) return bytes;
  const OpenFile file(trusted.c_str());
  if (file.fd() < 0) return bytes;
  struct stat status;
  if (fstat(file.fd(), &status) != 0 || !S_ISREG(status.st_mode)) return bytes;
  if (status.st_size < 0 || static_cast<unsigned long long>(status.st_size) > kRegistryMaxFile) return bytes;
  bytes.resize(static_cast<size_t>(status.st_size));
  size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = read(file.fd(), &bytes[got], bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) got = 0;  // unreadable: as if missing
      break;
    }
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

// The last file's bytes and what was parsed from them. Readers share it, so
// it is never changed once built.
struct ParsedFile {
  std::string bytes;
  RegistryContents contents;
};

// The cache of the last parse. Keys are opened while the process-wide
// objects are built and destroyed, so none of this may depend on the order
// of construction: the mutex and the pointers are constant-initialized and
// trivially destroyed, valid for as long as the library is mapped. The
// parse itself goes when the library is unloaded (CacheRelease below);
// a key opened after that reads the file without keeping it.
std::mutex g_cacheMutex;
std::shared_ptr<const ParsedFile> *g_last = nullptr;  // guarded by g_cacheMutex
bool g_released = false;                               // guarded by g_cacheMutex

// Built before every other process-wide object of the library, so it is
// destroyed after all of them, at the unload.
struct CacheRelease {
  ~CacheRelease() {
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    delete g_last;
    g_last = nullptr;
    g_released = true;
  }
};
TW_PROCESS_OBJECT(TW_LOAD_ORDER_REGISTRY) CacheRelease cacheRelease;

std::shared_ptr<const ParsedFile> LastParse() {
  std::lock_guard<std::mutex> lock(g_cacheMutex);
  return g_last != nullptr ? *g_last : nullptr;
}

void KeepParse(const std::shared_ptr<const ParsedFile> &parsed) {
  std::lock_guard<std::mutex> lock(g_cacheMutex);
  if (g_released) return;
  if (g_last == nullptr) g_last = new std::shared_ptr<const ParsedFile>;
  *g_last = parsed;
}

}  // namespace

RegistryContents::RegistryContents(std::string_view bytes) {
  LineReader reader(bytes);
  Format format = Format::kUnknown;
  RegistryValues *values = nullptr;  // of the section being read, if it is one of this root
  std::string raw;
  std::string path;
  bool skip = false;
  while (ReadLogicalLine(&reader, &raw, &skip)) {
    if (skip) continue;
    std::string_view line = Trim(raw);
    if (line.empty() || line.front() == ';') continue;
    if (format == Format::kUnknown) {
      if (line == kHeaderVersion5) {
        format = Format::kVersion5;
      } else if (line == kHeaderRegedit4) {
        format = Format::kRegedit4;
      } else {
        return;  // not a registry file
      }
      continue;
    }
    if (line.front() == '[') {
      values = ParseSection(line, &path) ? &keys_[Folded(path)] : nullptr;
      continue;
    }
    if (!values) continue;
    std::string name;
    RegistryValue value;
    if (ParseValue(line, format, &name, &value)) (*values)[Folded(name)] = std::move(value);
  }
}

const RegistryValues *RegistryContents::Key(std::string_view path) const {
  std::string folded = Folded(path);
  auto section = keys_.find(folded);
  if (section != keys_.end()) return &section->second;
  if (folded.empty()) return &noValues_;
  // The paths below the key start with this prefix, so the first path not
  // less than it is one of them if there is any.
  folded.push_back('\\');
  auto below = keys_.lower_bound(folded);
  if (below != keys_.end() && below->first.compare(0, folded.size(), folded) == 0) return &noValues_;
  return nullptr;
}

const RegistryValue *RegistryContents::Value(const RegistryValues &values, std::string_view name) {
  auto found = values.find(Folded(name));
  return found == values.end() ? nullptr : &found->second;
}

std::shared_ptr<const RegistryContents> ReadRegistryFile(const char *path) {
  std::string bytes = ReadFileBytes(path);
  std::shared_ptr<const ParsedFile> parsed = LastParse();
  if (!parsed || parsed->bytes != bytes) {
    auto fresh = std::make_shared<ParsedFile>();
    fresh->contents = RegistryContents(bytes);
    fresh->bytes = std::move(bytes);
    parsed = fresh;
    KeepParse(parsed);
  }
  return std::shared_ptr<const RegistryContents>(parsed, &parsed->contents);
}

}  // namespace tarnwick
