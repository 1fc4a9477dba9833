// What a registry file may cost a key open: at most its size bound in bytes,
// and no descriptor on any way out. The cases that would take the machine's
// memory if the bound regressed run in a child with a limited address space.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <new>
#include <string>

#include "fixtures/bounded_child.h"
#include "fixtures/open_descriptors.h"
#include "fixtures/registry_file.h"
#include "platform/registry.h"
#include "snmp/snmp.h"
#include "tarnwick.h"

namespace {

using namespace tarnwick;
using tarnwick::test::InBoundedChild;
using tarnwick::test::OpenDescriptors;
using tarnwick::test::RegistryFile;

constexpr off_t kBound = off_t{16} << 20;
constexpr size_t kMiB = size_t{1} << 20;

// The file's first bytes name a community other than the default; the rest
// up to `size` is a hole that reads as zeros.
void WriteSparse(RegistryFile &file, off_t size) {
  file.Write("Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kovarin\\Tarnwick]\n"
             "\"DefaultReadCommunity\"=\"other\"\n\n");
  ASSERT_EQ(truncate(file.path().c_str(), size), 0);
}

std::string ReadCommunityOfInit() {
  SNMP *handle = nullptr;
  Init("private", SNMP_OP_GET, SNMP_PROTOCOL_IP, 100, &handle);
  std::string community(reinterpret_cast<const char *>(handle->readCommunity.data), handle->readCommunity.length);
  Quit(handle);
  return community;
}

// Faults a child reports, as bits of its exit status.
enum Fault { kThrew = 1, kNotDefault = 2, kDescriptorsLeft = 4, kSlow = 8 };

TEST(RegistryFileBounds, ASparseTebibyteFileIsNeitherReadNorAllocated) {
  RegistryFile file;
  WriteSparse(file, off_t{1} << 40);
  const auto run = InBoundedChild<int>(30, 256 * kMiB, [] {
    int found = 0;
    const int before = OpenDescriptors();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 1000; ++i) {
      try {
        if (ReadCommunityOfInit() != "public") found |= kNotDefault;
      } catch (const std::bad_alloc &) {
        found |= kThrew;
      }
      // Reading nothing takes no time; a second for the first is generous.
      if (i == 0 && std::chrono::steady_clock::now() - start > std::chrono::seconds(1)) found |= kSlow;
    }
    if (OpenDescriptors() != before) found |= kDescriptorsLeft;
    return found;
  });
  ASSERT_TRUE(run.delivered) << run.failure;
  EXPECT_EQ(run.value, 0) << "1 Init threw, 2 the file's community was taken, 4 descriptors were left open, "
                          "8 the first Init took over a second";
}

TEST(RegistryFileBounds, AFileUpToTheBoundIsReadAndOneByteMoreIsMissing) {
  RegistryFile file;
  WriteSparse(file, kBound);
  EXPECT_EQ(ReadCommunityOfInit(), "other");
  WriteSparse(file, kBound + 1);
  EXPECT_EQ(ReadCommunityOfInit(), "public");
}

// A file within the bound whose bytes cannot be allocated: the platform's
// out-of-memory exception passes to the caller, and the file's descriptor
// is closed on that way out too.
TEST(RegistryFileBounds, ADescriptorIsClosedWhenTheReadThrows) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer ends the process on a failed allocation instead of throwing";
#endif
  RegistryFile file;
  WriteSparse(file, kBound);
  const auto run = InBoundedChild<int>(30, 4 * kMiB, [] {
    int found = 0;
    int thrown = 0;
    const int before = OpenDescriptors();
    for (int i = 0; i < 100; ++i) {
      HKEY key = nullptr;
      try {
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ, &key) == ERROR_SUCCESS) RegCloseKey(key);
      } catch (const std::bad_alloc &) {
        ++thrown;
      }
    }
    if (thrown != 100) found |= kThrew;
    if (OpenDescriptors() != before) found |= kDescriptorsLeft;
    return found;
  });
  ASSERT_TRUE(run.delivered) << run.failure;
  EXPECT_EQ(run.value, 0) << "1 not every open ran out of memory (the case tests nothing then), "
                          "4 descriptors were left open";
}

}  // namespace
