// The wait of gmain2_timeout against an agent that answers late, and against
// one that never answers while signals keep interrupting the wait.
#include <gtest/gtest.h>

#include <string>

#include "fixtures/registry_file.h"
#include "fixtures/scripted_agent.h"
#include "fixtures/signal_timer.h"
#include "fixtures/silent_device.h"
#include "legacy/gmain_fixture.h"
#include "tarnwick.h"

namespace {

using namespace tarnwick;

TEST(Gmain2Timeout, WaitsOnlyWithinItsRange) {
  test::RegistryFile registry;
  test::WriteIpv6Preference(registry, 0);
  tarnwick::test::ScriptedAgent agent;
  // Every answer comes 2.3 seconds after its request: past the two seconds
  // that replace an out-of-range wait. A late answer reaches the next read,
  // which drops it for its request-id.
  ASSERT_TRUE(agent.Start(
      R"({"agents":[{"name":"a","listen":"127.0.0.1:161","script":[[{"answer":{"varbinds":[{"type":2,"value":9}]},"delay":2.3}]]}]})"));
  test::MessageBlock block;
  block.Names({"1.3.6.1.2.1.1.5.0"});
  struct Case {
    int seconds;
    int result;
  } cases[] = {{0, 5}, {-1, 5}, {3601, 5}, {3600, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.seconds);
    test::Results results;
    snmp_init(block.msg(), 1);
    EXPECT_EQ(gmain2_timeout(block.msg(), results.vars(), 1, "127.0.0.1", c.seconds), c.result);
    EXPECT_EQ(results.var(0).intValue, c.result == 0 ? 9 : test::Results::kIntMarker);
  }
  EXPECT_EQ(agent.Requests().size(), 4u);
}

// Both roads wait through the same helper, the IPv4 road through the
// blocking socket's waits.
TEST(Gmain2Timeout, ASignalTimerNeitherCutsNorLengthensTheWait) {
  test::SilentDevice device;
  ASSERT_TRUE(device.bound());
  test::RegistryFile registry;
  for (int preference : {0, 1}) {
    SCOPED_TRACE(preference == 0 ? "IPv4 road" : "IPv6-aware road");
    test::WriteIpv6Preference(registry, preference);
    test::MessageBlock block;
    block.Names({"1.3.6.1.2.1.1.5.0"});
    test::Results results;
    snmp_init(block.msg(), 1);
    EXPECT_TRUE(test::ReturnedAfter(
        test::UnderSignalTimer(8, [&] { return gmain2_timeout(block.msg(), results.vars(), 1, "127.0.0.1", 1); }),
        1.0, 5));
  }
}

}  // namespace
