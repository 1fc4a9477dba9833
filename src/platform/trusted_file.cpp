#include "platform/trusted_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace tarnwick {
namespace {

bool OwnedByUs(const struct stat &status) { return status.st_uid == 0 || status.st_uid == geteuid(); }

bool OthersCanWrite(const struct stat &status) { return (status.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

bool TrustedDirectory(const struct stat &status) {
  return S_ISDIR(status.st_mode) && OwnedByUs(status) &&
         (!OthersCanWrite(status) || (status.st_mode & S_ISVTX) != 0);
}

enum class Walk { kTrusted, kUntrusted, kNeedsResolving };

// One lstat per component of the absolute path, from "/" down: every key
// open pays this, so links, "." and ".." are not followed here but left to
// realpath, which costs a readlink per component on top. A directory that
// fails the rule decides only once no link further on can take the path
// elsewhere.
Walk CheckComponents(const char *path) {
  char prefix[PATH_MAX];
  const size_t length = std::strlen(path);
  if (length >= sizeof prefix) return Walk::kUntrusted;
  std::memcpy(prefix, path, length + 1);
  struct stat status;
  bool refused = lstat("/", &status) != 0 || !TrustedDirectory(status);
  size_t start = 1;
  while (start < length) {
    size_t end = start;
    while (end < length && prefix[end] != '/') ++end;
    if (end == start) {  // a doubled slash
      ++start;
      continue;
    }
    const size_t part = end - start;
    if ((part == 1 && prefix[start] == '.') || (part == 2 && prefix[start] == '.' && prefix[start + 1] == '.'))
      return Walk::kNeedsResolving;
    const char kept = prefix[end];
    prefix[end] = '\0';
    const int failed = lstat(prefix, &status);
    prefix[end] = kept;
    if (failed != 0) return Walk::kUntrusted;
    if (S_ISLNK(status.st_mode)) return Walk::kNeedsResolving;
    size_t next = end;
    while (next < length && prefix[next] == '/') ++next;
    if (next == length) {
      refused = refused || !OwnedByUs(status) || OthersCanWrite(status);
      return refused ? Walk::kUntrusted : Walk::kTrusted;
    }
    refused = refused || !TrustedDirectory(status);
    start = next;
  }
  return Walk::kUntrusted;  // "/" itself is no file
}

}  // namespace

std::string TrustedFilePath(const char *path) {
  if (path == nullptr || *path == '\0') return std::string();
  if (path[0] == '/') {
    const Walk walk = CheckComponents(path);
    if (walk != Walk::kNeedsResolving) return walk == Walk::kTrusted ? path : std::string();
  }
  char resolved[PATH_MAX];
  if (realpath(path, resolved) == nullptr) return std::string();
  // A link that appears after realpath fails the second walk.
  return CheckComponents(resolved) == Walk::kTrusted ? resolved : std::string();
}

}  // namespace tarnwick
