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

bool TrustedDirectory(const char *path) {
  struct stat status;
  if (stat(path, &status) != 0 || !S_ISDIR(status.st_mode)) return false;
  return OwnedByUs(status) && (!OthersCanWrite(status) || (status.st_mode & S_ISVTX) != 0);
}

}  // namespace

std::string TrustedFilePath(const char *path) {
  char resolved[PATH_MAX];
  if (path == nullptr || realpath(path, resolved) == nullptr) return std::string();
  struct stat status;
  if (stat(resolved, &status) != 0 || !OwnedByUs(status) || OthersCanWrite(status)) return std::string();
  // Each directory from "/" down to the file's own, cut out of the resolved
  // path in place.
  if (!TrustedDirectory("/")) return std::string();
  for (char *slash = std::strchr(resolved + 1, '/'); slash != nullptr; slash = std::strchr(slash + 1, '/')) {
    *slash = '\0';
    const bool trusted = TrustedDirectory(resolved);
    *slash = '/';
    if (!trusted) return std::string();
  }
  return resolved;
}

}  // namespace tarnwick
