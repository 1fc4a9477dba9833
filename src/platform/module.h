// Dynamic loading stand-in: libraries loaded at run time and looked up by
// entry-point name, the file-existence test and the expansion of environment
// references in a path. The loader counts loads per library, so every
// LoadLibraryA needs its own FreeLibrary and a library stays in memory while
// any holder keeps it.
#ifndef TARNWICK_PLATFORM_MODULE_H
#define TARNWICK_PLATFORM_MODULE_H

#include <cstdint>

namespace tarnwick {

struct ModuleHandle;  // opaque: a loader handle
using HMODULE = ModuleHandle *;
// Callers convert an entry point to its own function type before calling it.
using FARPROC = void (*)();

// The library at path, or null when it cannot be loaded, when path is null
// or when the file is one that someone but root or this process's user
// could change (platform/trusted_file.h). The path is the file's as stat
// takes it (a name without a slash is in the working directory, as the
// file-existence test looks for it), not searched as the loader searches:
// what is checked must be what is loaded.
HMODULE LoadLibraryA(const char *path);
// The entry point called name, or null when the library lacks it.
FARPROC GetProcAddress(HMODULE module, const char *name);
// GetProcAddress converted to the entry point's own function type.
template <class Proc>
Proc GetProcAddressAs(HMODULE module, const char *name) {
  return reinterpret_cast<Proc>(GetProcAddress(module, name));
}
// Gives back one load: non-zero on success, 0 for a null or unknown module.
int FreeLibrary(HMODULE module);

constexpr std::uint32_t INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
constexpr std::uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr std::uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;

// The attributes of what exists at path (links followed): DIRECTORY for a
// directory, NORMAL for anything else, INVALID_FILE_ATTRIBUTES when nothing
// is there.
std::uint32_t GetFileAttributesA(const char *path);

// Expands every %NAME% in the terminated text in buffer, in place and within
// its size characters. Names are looked up in the process environment as
// they are written (Linux names are case-sensitive); a name that is not set,
// an empty name (%%) and a '%' without its closing partner stay as they
// stand. On success the high word of the result is 1 and the low word the
// length of the expanded text; when the text has no terminator within size
// or the expansion would not fit with its terminator, the buffer is left
// unchanged and the result is size with a high word of 0.
std::uint32_t DoEnvironmentSubstA(char *buffer, unsigned size);

}  // namespace tarnwick

#endif
