// GetMyIPAddress in a network namespace whose loopback carries the host's
// addresses and whose hosts file alone says what the host name resolves to;
// Get_VersionInfo.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures/hosts_file.h"
#include "platform/sockets.h"
#include "tarnwick.h"

namespace {

using tarnwick::test::HostName;
using tarnwick::test::WriteHosts;

const std::vector<std::string> kAddresses = {"10.61.0.1", "10.61.0.2", "10.61.0.3", "10.61.0.4"};

// The hosts-file lines that give the host name the first n addresses.
std::string HostLines(size_t n) {
  std::string lines;
  for (size_t i = 0; i < n; ++i) lines += kAddresses[i] + "\t" + HostName() + "\n";
  return lines;
}

class MyIpAddress : public ::testing::Test {
 protected:
  static constexpr char kFill = '#';

  static void SetUpTestSuite() {
    for (const std::string &a : kAddresses)
      ASSERT_EQ(std::system(("ip addr add " + a + "/32 dev lo").c_str()), 0) << a;
  }
  void SetUp() override {
    ASSERT_FALSE(HostName().empty()) << "runs under netns_run.sh with TW_NETNS_HOSTNAME";
    char name[256] = {};
    ASSERT_EQ(WinsockStart(), 1);
    ASSERT_EQ(tarnwick::winsock::gethostname(name, sizeof name), 0);
    ASSERT_EQ(name, HostName());
    std::memset(buffer_, kFill, sizeof buffer_);
  }
  void TearDown() override {
    WinsockClose();
    EXPECT_FALSE(tarnwick::WinsockStarted());
  }

  // Entry i of entrySize bytes, up to its NUL (or the whole entry).
  std::string Entry(int i, int entrySize) const {
    const char *e = buffer_ + i * entrySize;
    return std::string(e, ::strnlen(e, entrySize));
  }
  // True while no byte from offset on was written.
  bool UnwrittenFrom(size_t offset) const {
    return std::all_of(buffer_ + offset, buffer_ + sizeof buffer_, [](char c) { return c == kFill; });
  }

  char buffer_[512];
};

TEST_F(MyIpAddress, CountsAndWritesTheHostsAddresses) {
  struct Case {
    size_t addresses;
    int maxCount;
    int result;
    size_t written;
  };
  const Case cases[] = {
      {3, 4, 3, 3},  // fewer than maxCount: all, and their number
      {4, 4, -3, 4}, // exactly maxCount: all of them, and -3
      {4, 2, -3, 2}, // more than maxCount: the first maxCount, and -3
      {4, 5, 4, 4},  {1, 1, -3, 1}, {1, 4, 1, 1},
  };
  const int entrySize = 16;
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.addresses) + " addresses, maxCount " + std::to_string(c.maxCount));
    ASSERT_TRUE(WriteHosts(HostLines(c.addresses)));
    std::memset(buffer_, kFill, sizeof buffer_);
    EXPECT_EQ(GetMyIPAddress(buffer_, entrySize, c.maxCount), c.result);
    for (size_t i = 0; i < c.written; ++i) EXPECT_EQ(Entry(static_cast<int>(i), entrySize), kAddresses[i]) << i;
    EXPECT_TRUE(UnwrittenFrom(c.written * entrySize));
  }
}

TEST_F(MyIpAddress, EntriesKeepTheHostsFileOrder) {
  // Loopback among the others: a resolver that sorts by scope would move it
  // to the front.
  const std::vector<std::vector<std::string>> orders = {
      {"10.61.0.3", "127.0.0.1", "10.61.0.1"},
      {"10.61.0.4", "10.61.0.2", "127.0.0.1"},
  };
  const int entrySize = 16;
  for (const std::vector<std::string> &order : orders) {
    std::string lines;
    for (const std::string &a : order) lines += a + "\t" + HostName() + "\n";
    SCOPED_TRACE(lines);
    ASSERT_TRUE(WriteHosts(lines));
    std::memset(buffer_, kFill, sizeof buffer_);
    ASSERT_EQ(GetMyIPAddress(buffer_, entrySize, 8), static_cast<int>(order.size()));
    std::vector<std::string> got;
    for (size_t i = 0; i < order.size(); ++i) got.push_back(Entry(static_cast<int>(i), entrySize));
    EXPECT_EQ(got, order);
  }
}

TEST_F(MyIpAddress, EntriesAreCutToEntrySizeWithATerminator) {
  ASSERT_TRUE(WriteHosts("192.168.0.1\t" + HostName() + "\n"));
  struct Case {
    int entrySize;
    std::string entry;
  };
  const Case cases[] = {{8, "192.168"}, {12, "192.168.0.1"}, {11, "192.168.0."}, {2, "1"}, {1, ""}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.entrySize);
    std::memset(buffer_, kFill, sizeof buffer_);
    EXPECT_EQ(GetMyIPAddress(buffer_, c.entrySize, 4), 1);
    EXPECT_EQ(std::string(buffer_, c.entry.size()), c.entry);
    EXPECT_EQ(buffer_[c.entry.size()], '\0');
    EXPECT_TRUE(UnwrittenFrom(c.entry.size() + 1));
  }
}

TEST_F(MyIpAddress, NothingFitsNothingIsWritten) {
  ASSERT_TRUE(WriteHosts(HostLines(2)));
  struct Case {
    int entrySize;
    int maxCount;
  };
  // No entries asked for, or entries without room for their NUL.
  const Case cases[] = {{16, 0}, {16, -1}, {0, 4}, {-8, 4}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.entrySize) + " " + std::to_string(c.maxCount));
    EXPECT_EQ(GetMyIPAddress(buffer_ + 256, c.entrySize, c.maxCount), -3);
    EXPECT_TRUE(UnwrittenFrom(0));
  }
}

TEST_F(MyIpAddress, HostNameThatDoesNotResolve) {
  ASSERT_TRUE(WriteHosts("10.61.0.1\tsomeone-else\n"));
  EXPECT_EQ(GetMyIPAddress(buffer_, 16, 4), -2);
  EXPECT_TRUE(UnwrittenFrom(0));
}

TEST_F(MyIpAddress, WithoutWinsockStartTheHostNameCannotBeRead) {
  ASSERT_TRUE(WriteHosts(HostLines(2)));
  WinsockClose();
  ASSERT_FALSE(tarnwick::WinsockStarted());
  EXPECT_EQ(GetMyIPAddress(buffer_, 16, 4), -1);
  EXPECT_TRUE(UnwrittenFrom(0));
  ASSERT_EQ(WinsockStart(), 1);  // for TearDown's close
}

TEST(VersionInfo, StoresTwoPointThreeAndReturnsZero) {
  double version = -1;
  EXPECT_EQ(Get_VersionInfo(&version), 0);
  EXPECT_EQ(version, 2.3);
}

}  // namespace
