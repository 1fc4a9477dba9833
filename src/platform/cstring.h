// The class library's text class, as far as the library uses it: a heap copy
// of a NUL-terminated text. Copies raise std::bad_alloc, the platform's
// out-of-memory exception, when memory runs out; an empty text holds no heap
// memory.
#ifndef TARNWICK_PLATFORM_CSTRING_H
#define TARNWICK_PLATFORM_CSTRING_H

#include <string>
#include <utility>

namespace tarnwick {

class CString {
 public:
  CString() = default;
  // A null text counts as an empty one.
  CString(const char *text);  // NOLINT: converts as the class library's does
  CString &operator=(const char *text);

  int GetLength() const { return static_cast<int>(text_.size()); }
  bool IsEmpty() const { return text_.empty(); }
  // Index of the first occurrence of c, or -1.
  int Find(char c) const;
  // The first count characters (all of them when count is beyond the end).
  CString Left(int count) const;
  // The characters from index first on (empty when first is beyond the end).
  CString Mid(int first) const;
  // The characters, valid until the text is next changed or destroyed.
  operator const char *() const { return text_.c_str(); }

 private:
  explicit CString(std::string text) : text_(std::move(text)) {}

  std::string text_;
};

}  // namespace tarnwick

#endif
