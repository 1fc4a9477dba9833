// Files the library takes on trust: the settings file, the log library it
// names and the CA file it names. On Windows the settings sit under
// HKEY_LOCAL_MACHINE, which only administrators can change; here they are a
// file like the two they name, and each must be one that no one but root or
// this process's own user can change, or anyone who could would choose the
// code the process runs and the certificates it accepts. The rule is the one OpenSSH applies to
// its key files (StrictModes) and sudo to its plugins:
//  - the file, its symbolic links resolved, is owned by root or by the
//    process's effective user and is not writable by group or others;
//  - so is every directory on that resolved path, from the root down,
//    except that a directory writable by others with the sticky bit (as
//    /tmp is) passes, since there no one can rename or remove another's
//    entries.
// Which group owns a file does not matter, since the group may not write
// it; ACLs are not looked at.
#ifndef TARNWICK_PLATFORM_TRUSTED_FILE_H
#define TARNWICK_PLATFORM_TRUSTED_FILE_H

#include <string>

namespace tarnwick {

// The path of the file at `path` with every symbolic link resolved (a
// relative path is taken from the working directory), when that file passes
// the rule; empty when it does not, when nothing is there or when path is
// null. Callers open the returned path, never `path` again: no one but root
// or this user can change what it names, while a link on the way to it may
// belong to anyone.
std::string TrustedFilePath(const char *path);

}  // namespace tarnwick

#endif
