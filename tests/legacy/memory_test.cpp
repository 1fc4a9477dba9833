// Exhausted memory inside the gmain exports: the family's failure result,
// no exception, and Windows Sockets stopped again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "legacy/gmain_fixture.h"
#include "legacy/legacy_state.h"
#include "platform/sockets.h"
#include "tarnwick.h"

namespace {
bool failAllocations = false;
}  // namespace

// Every allocation of the binary goes through here, so that a test can make
// them fail as exhausted memory would. (GCC takes the free() of memory that
// this very operator new took from malloc() for a mismatch.)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void *operator new(std::size_t size) {
  if (failAllocations) throw std::bad_alloc();
  if (void *p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace tarnwick;

class NoMemory {
 public:
  NoMemory() { failAllocations = true; }
  ~NoMemory() { failAllocations = false; }
};

TEST(GmainWithoutMemory, ExportsReturnTheirFailureCodes) {
  test::MessageBlock block;
  block.Names({"1.3.6.1.2.1.1.5.0"});
  test::Results results;
  const std::string longHost(100, 'h');  // too long for any in-place text buffer
  const std::string target = "x" + longHost;
  snmp_init(block.msg(), 1);
  int read2, read2t, setIp;
  {
    NoMemory none;
    read2 = gmain2(block.msg(), results.vars(), 1, longHost.c_str());
    read2t = gmain2_timeout(block.msg(), results.vars(), 1, longHost.c_str(), 1);
    setIp = SetIP2(target.c_str());
  }
  EXPECT_EQ(read2, 5);
  EXPECT_EQ(read2t, 5);
  EXPECT_EQ(setIp, 0);
  EXPECT_FALSE(WinsockStarted()) << "the read's start was not undone";
  EXPECT_TRUE(results.Untouched(0));
}

TEST(GmainWithoutMemory, SnmpInitStillPreparesTheBlock) {
  test::MessageBlock block;
  {
    NoMemory none;
    snmp_init(block.msg(), 2);
  }
  EXPECT_EQ(block.msg()->community.data, LegacyCommunity);
  EXPECT_EQ(block.msg()->count, 2u);
  EXPECT_EQ(block.var(1).type, SNMP_TYPE_NULL);
}

}  // namespace
