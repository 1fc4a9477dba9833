// A hosts file of the test binary's own: bound over /etc/hosts in a mount
// namespace private to the binary (and the agents it starts), so that names
// resolve to the loopback addresses of both families whatever the machine's
// file says. Needs root, as the network namespace of NETNS tests does.
#ifndef TARNWICK_TESTS_LEGACY_PRIVATE_HOSTS_H
#define TARNWICK_TESTS_LEGACY_PRIVATE_HOSTS_H

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace tarnwick::test {

// dual.test has both loopback addresses, v4only.test the IPv4 one. (A name
// of ::1 alone would not do for IPv6 only: the host-name look-up of IPv4
// addresses maps ::1 in the hosts file to 127.0.0.1.)
inline bool UsePrivateHosts() {
  static bool done = false;
  if (done) return true;
  if (::unshare(CLONE_NEWNS) != 0) return false;
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  char pattern[] = "/tmp/tw-hosts-XXXXXX";
  int fd = ::mkstemp(pattern);
  if (fd < 0) return false;
  ::close(fd);
  std::ofstream(pattern) << "127.0.0.1 localhost\n"
                            "127.0.0.1 dual.test\n"
                            "::1 dual.test\n"
                            "127.0.0.1 v4only.test\n";
  done = ::mount(pattern, "/etc/hosts", nullptr, MS_BIND, nullptr) == 0;
  ::unlink(pattern);  // the bind keeps the file while the namespace lives
  return done;
}

}  // namespace tarnwick::test

#endif
