// The message buffers are part of the handle, so once a handle has loaded,
// further loads allocate nothing. Counted here through the allocation
// operators, which this binary replaces.
#include <gtest/gtest.h>
#include <netdb.h>

#include <cstdlib>
#include <new>

#include "fixtures/scripted_agent.h"
#include "snmp/load_test_util.h"
#include "snmp/snmp.h"
#include "tarnwick.h"

namespace {

thread_local bool t_counting = false;
thread_local long t_allocations = 0;

void *Allocate(std::size_t n) {
  if (t_counting) ++t_allocations;
  if (void *p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}

}  // namespace

void *operator new(std::size_t n) { return Allocate(n); }
void *operator new[](std::size_t n) { return Allocate(n); }
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace tarnwick::test;

// Allocations made by fn on this thread.
template <typename F>
long AllocationsOf(F fn) {
  t_allocations = 0;
  t_counting = true;
  fn();
  t_counting = false;
  return t_allocations;
}

TEST(LoadAllocations, LoadsAfterTheFirstAllocateNothing) {
  tarnwick::test::ScriptedAgent agent;
  ASSERT_TRUE(agent.Start(
      R"({"agents":[{"name":"a","listen":"127.0.0.1:161","script":[[{"answer":{"varbinds":[{"type":4,"value":"v"}]}}]]},)"
      R"({"name":"b","listen":"[::1]:161","script":[[{"answer":{"varbinds":[{"type":4,"value":"v"}]}}]]}]})"));
  ASSERT_EQ(WinsockStart(), 1);
  addrinfo hints{};
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo *v6 = nullptr;
  ASSERT_EQ(getaddrinfo("::1", "161", &hints, &v6), 0);

  struct Case {
    const char *name;
    int operation;
    bool record;
  } cases[] = {{"get over IPv4 text", SNMP_OP_GET, false},
               {"set over IPv4 text", SNMP_OP_SET, false},
               {"get through the resolver record", SNMP_OP_GET, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SNMP *h = NewHandle(c.operation, 200, "127.0.0.1");
    if (c.record) SetAddressInfo(v6, h);
    ASSERT_TRUE(Add(h, Record("1.3.6.1.2.1.1.5.0", SNMP_TYPE_OCTETS, "v")));
    ASSERT_EQ(Load(h), 0);
    int results = 0;
    EXPECT_EQ(AllocationsOf([&] {
                for (int i = 0; i < 20; ++i) results += Load(h) == 0 ? 1 : 0;
                results += QuickLoad(h) == 0 ? 1 : 0;
              }),
              0);
    EXPECT_EQ(results, 21);
    Quit(h);
  }
  freeaddrinfo(v6);
  WinsockClose();
}

}  // namespace
