// The request-id counter from the library's load on: this binary's only
// test, so that its first read is the first read of the process.
#include <gtest/gtest.h>

#include <vector>

#include "fixtures/registry_file.h"
#include "fixtures/scripted_agent.h"
#include "legacy/gmain_fixture.h"
#include "legacy/legacy_state.h"
#include "tarnwick.h"

namespace {

using namespace tarnwick;

TEST(LegacyRequestId, StartsAt200AndSkipsOneAfterAFailedRead) {
  test::RegistryFile registry;
  test::WriteIpv6Preference(registry, 0);
  tarnwick::test::ScriptedAgent agent;
  // The first request goes unanswered, every later one is answered.
  ASSERT_TRUE(agent.Start(R"({"agents":[{"name":"a","listen":"127.0.0.1:161","script":[[],[{"answer":{}}]]}]})"));
  test::MessageBlock block;
  block.Names({"1.3.6.1.2.1.1.5.0"});
  test::Results results;
  ASSERT_EQ(LegacyRequestId, 200);

  snmp_init(block.msg(), 1);
  EXPECT_EQ(gmain2_timeout(block.msg(), results.vars(), 1, "127.0.0.1", 1), 5);
  EXPECT_EQ(block.msg()->requestId, 202);

  snmp_init(block.msg(), 1);
  EXPECT_EQ(gmain2(block.msg(), results.vars(), 1, "127.0.0.1"), 0);
  EXPECT_EQ(block.msg()->requestId, 202) << "the answer's";
  EXPECT_EQ(LegacyRequestId, 203);

  std::vector<tarnwick::test::LoggedRequest> requests = agent.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].id(), 200);
  EXPECT_EQ(requests[1].id(), 202);
}

}  // namespace
