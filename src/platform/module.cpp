#include "platform/module.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/trusted_file.h"

namespace tarnwick {

HMODULE LoadLibraryA(const char *path) {
  // dlopen(nullptr) would hand out the main program; Windows fails instead.
  if (path == nullptr || *path == '\0') return nullptr;
  // Loading runs the library's code at once, so only a file no one else
  // can change is loaded, by the path that was checked.
  const std::string trusted = TrustedFilePath(path);
  if (trusted.empty()) return nullptr;
  // RTLD_LOCAL keeps two log libraries with the same entry-point names apart.
  return static_cast<HMODULE>(dlopen(trusted.c_str(), RTLD_NOW | RTLD_LOCAL));
}

FARPROC GetProcAddress(HMODULE module, const char *name) {
  if (module == nullptr || name == nullptr) return nullptr;
  void *address = dlsym(module, name);
  return reinterpret_cast<FARPROC>(address);
}

int FreeLibrary(HMODULE module) {
  if (module == nullptr) return 0;
  return dlclose(module) == 0 ? 1 : 0;
}

std::uint32_t GetFileAttributesA(const char *path) {
  struct stat st;
  if (path == nullptr || stat(path, &st) != 0) return INVALID_FILE_ATTRIBUTES;
  return S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
}

std::uint32_t DoEnvironmentSubstA(char *buffer, unsigned size) {
  const std::uint32_t failed = size;
  if (buffer == nullptr || size == 0) return failed;
  const void *end = std::memchr(buffer, '\0', size);
  if (end == nullptr) return failed;
  const char *text = buffer;
  const char *stop = static_cast<const char *>(end);

  std::string out;
  while (text < stop) {
    const char *close = nullptr;
    if (*text == '%') close = static_cast<const char *>(std::memchr(text + 1, '%', stop - (text + 1)));
    if (close == nullptr) {
      out += *text++;
      continue;
    }
    std::string name(text + 1, close);
    const char *value = name.empty() ? nullptr : std::getenv(name.c_str());
    if (value != nullptr) {
      out += value;
    } else {
      // Left whole; scanning goes on after the closing '%', so its partner
      // never opens a new reference.
      out.append(text, close + 1);
    }
    text = close + 1;
  }
  if (out.size() >= size) return failed;
  std::memcpy(buffer, out.c_str(), out.size() + 1);
  return (1u << 16) | static_cast<std::uint32_t>(out.size() & 0xFFFFu);
}

}  // namespace tarnwick
