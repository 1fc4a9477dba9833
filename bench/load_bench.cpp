// Loads: the round trip of Load beside the same exchange written directly on
// the socket calls and beside a ping-pong on one kept socket (all against an
// agent thread of this process on 127.0.0.2:161 that answers at once); gets
// per second against snmpd (127.0.0.1:161) beside net-snmp's synchronous
// client, on one thread and on eight; heap allocations per Load after the
// first; GetSetMIBsV6 with and without a registry file beside a Load. Needs
// a network namespace of its own (see bench/README.md).
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sched.h>
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "alloc_counter.h"
#include "fixtures/snmpd.h"
#include "platform/sockets.h"
#include "snmp/snmp.h"
#include "tarnwick.h"

namespace {

using namespace tarnwick;

const char kAgentAddress[] = "127.0.0.2";  // the in-process agent
const char kSnmpdAddress[] = "127.0.0.1";
const oid kSysName[] = {1, 3, 6, 1, 2, 1, 1, 5, 0};

// Fixed cores for the single-threaded round trips: the client, snmpd and the
// agent thread each on its own, so the figures do not depend on where the
// scheduler happens to place them.
constexpr int kClientCpu = 0;
constexpr int kSnmpdCpu = 1;
constexpr int kAgentCpu = 2;

void PinTo(pthread_t thread, int cpu) {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  CPU_SET(cpu, &cpus);
  pthread_setaffinity_np(thread, sizeof cpus, &cpus);
}

// Pins the calling thread for one benchmark and restores its cores after.
class PinnedClient {
 public:
  explicit PinnedClient(bool pin) : pinned_(pin) {
    if (!pinned_) return;
    pthread_getaffinity_np(pthread_self(), sizeof saved_, &saved_);
    PinTo(pthread_self(), kClientCpu);
  }
  ~PinnedClient() {
    if (pinned_) pthread_setaffinity_np(pthread_self(), sizeof saved_, &saved_);
  }

 private:
  bool pinned_;
  cpu_set_t saved_;
};

sockaddr_in Address(const char *text, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = winsock::inet_addr(text);
  return a;
}

// Answers every request at once: the request itself with the GetResponse PDU
// tag, so the request-id and the varbinds (NULL values) come back unchanged.
class EchoAgent {
 public:
  EchoAgent() {
    socket_ = winsock::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = Address(kAgentAddress, 161);
    if (winsock::bind(socket_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
      std::fprintf(stderr, "cannot bind %s:161 (run the bench in a network namespace)\n", kAgentAddress);
      std::exit(1);
    }
    unsigned long nonBlocking = 1;
    winsock::ioctlsocket(socket_, winsock::kFIONBIO, &nonBlocking);
    thread_ = std::thread([this] { Serve(); });
  }
  ~EchoAgent() {
    stop_ = true;
    SOCKET s = winsock::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = Address(kAgentAddress, 161);
    winsock::sendto(s, "x", 1, 0, reinterpret_cast<sockaddr *>(&a), sizeof a);
    winsock::closesocket(s);
    thread_.join();
    winsock::closesocket(socket_);
  }

 private:
  void Serve() {
    PinTo(pthread_self(), kAgentCpu);
    unsigned char buffer[2048];
    while (!stop_) {
      sockaddr_in from{};
      int fromLength = sizeof from;
      // Polling, so that the answer never waits for this thread to wake up.
      int n = winsock::recvfrom(socket_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &fromLength);
      if (n < 8 || buffer[0] != 0x30) continue;
      size_t p = 1 + ((buffer[1] & 0x80) ? 1 + (buffer[1] & 0x7F) : 1);  // message length
      p += 3;                                                            // version 02 01 00
      p += 2 + buffer[p + 1];                                            // community
      if (p >= static_cast<size_t>(n)) continue;
      buffer[p] = 0xA2;
      winsock::sendto(socket_, buffer, n, 0, reinterpret_cast<sockaddr *>(&from), fromLength);
    }
  }

  SOCKET socket_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
};

struct World {
  World() {
    WinsockStart();
    setenv("MIBS", "", 1);
    init_snmp("tarnwick-bench");
    if (!snmpd.Start()) {
      std::fprintf(stderr, "snmpd did not start (run the bench in a network namespace)\n");
      std::exit(1);
    }
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    CPU_SET(kSnmpdCpu, &cpus);
    sched_setaffinity(snmpd.Pid(), sizeof cpus, &cpus);
    agent = std::make_unique<EchoAgent>();
  }
  ~World() {
    agent.reset();
    snmpd.Stop();
    WinsockClose();
  }
  tarnwick::test::Snmpd snmpd;
  std::unique_ptr<EchoAgent> agent;
};

World &TheWorld() {
  static World world;
  return world;
}

SNMP *GetHandle(const char *address) {
  SNMP *h = nullptr;
  Init2("private", "public", SNMP_OP_GET, SNMP_PROTOCOL_IP, 200, &h);
  SetAddress(address, h);
  OID_VALUE r{};
  std::strcpy(r.oid, "1.3.6.1.2.1.1.5.0");
  r.type = SNMP_TYPE_NULL;
  SetOidMess(&r, 1, h);
  return h;
}

// ---- round trip against the agent thread ----------------------------------

void BM_LoadRoundTrip(benchmark::State &state) {
  TheWorld();
  PinnedClient pin(state.threads() == 1);
  SNMP *h = GetHandle(kAgentAddress);
  for (auto _ : state) {
    if (Load(h) != 0) state.SkipWithError("load failed");
  }
  Quit(h);
}

// The same exchange on the socket calls: a fresh socket, the writability
// wait, the send, the readability wait, the receive, the close.
bool DirectExchange(const unsigned char *request, int length, const sockaddr_in &to, unsigned char *answer) {
  SOCKET s = winsock::socket(AF_INET, SOCK_DGRAM, 0);
  winsock::fd_set w;
  winsock::fd_zero(&w);
  winsock::fd_add(s, &w);
  timeval tv{2, 0};
  winsock::select(0, nullptr, &w, nullptr, &tv);
  winsock::sendto(s, request, length, 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
  winsock::fd_set r;
  winsock::fd_zero(&r);
  winsock::fd_add(s, &r);
  tv = timeval{2, 0};
  winsock::select(0, &r, nullptr, nullptr, &tv);
  sockaddr_in from{};
  int fromLength = sizeof from;
  const int n = winsock::recvfrom(s, answer, 1500, 0, reinterpret_cast<sockaddr *>(&from), &fromLength);
  winsock::closesocket(s);
  return n > 0;
}

void BM_DirectCallsRoundTrip(benchmark::State &state) {
  TheWorld();
  PinnedClient pin(state.threads() == 1);
  SNMP *h = GetHandle(kAgentAddress);
  Load(h);  // the request bytes
  const sockaddr_in to = Address(kAgentAddress, 161);
  unsigned char answer[1536];
  for (auto _ : state) {
    if (!DirectExchange(h->sendBuffer, h->requestLength, to, answer)) state.SkipWithError("no answer");
  }
  Quit(h);
}

// Two exchanges taking turns within one loop, each timed on its own, so that
// drifts of the machine fall on both alike: the mean time of each (counters
// `firstName` and `secondName`, in microseconds) and their ratio (first /
// second). Each exchange gives true when it was answered.
template <class First, class Second>
void TakeTurns(benchmark::State &state, const char *firstName, First first, const char *secondName, Second second) {
  std::chrono::nanoseconds firstTime{0}, secondTime{0};
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    const bool firstAnswered = first();
    auto t1 = std::chrono::steady_clock::now();
    const bool secondAnswered = second();
    auto t2 = std::chrono::steady_clock::now();
    if (!firstAnswered || !secondAnswered) state.SkipWithError("no answer");
    firstTime += t1 - t0;
    secondTime += t2 - t1;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters[firstName] = std::chrono::duration<double, std::micro>(firstTime).count() / n;
  state.counters[secondName] = std::chrono::duration<double, std::micro>(secondTime).count() / n;
  state.counters["ratio"] = static_cast<double>(firstTime.count()) / static_cast<double>(secondTime.count());
}

// Load and the direct exchange taking turns.
void BM_LoadBesideDirectCalls(benchmark::State &state) {
  TheWorld();
  PinnedClient pin(true);
  SNMP *h = GetHandle(kAgentAddress);
  Load(h);
  const sockaddr_in to = Address(kAgentAddress, 161);
  unsigned char answer[1536];
  TakeTurns(
      state, "load_us", [&] { return Load(h) == 0; }, "direct_us",
      [&] { return DirectExchange(h->sendBuffer, h->requestLength, to, answer); });
  Quit(h);
}

// GetSetMIBsV6 of one NULL item to the agent thread and a Load of the same
// item taking turns: with the example registry file (registry_file:1, IPv6
// on, IPv4 addresses first) or without a file (registry_file:0, IPv6 off).
// Both find the agent's IPv4 address.
void BM_GetSetMIBsV6BesideLoad(benchmark::State &state) {
  TheWorld();
  PinnedClient pin(true);
  // A path below a file that is no directory: surely missing.
  setenv("TARNWICK_REGISTRY", state.range(0) ? TW_SOURCE_DIR "/examples/registry.reg" : "/dev/null/registry.reg", 1);
  SNMP *h = GetHandle(kAgentAddress);
  char value[256] = {};
  MIB_REQUEST request{};
  request.readCommunity = "public";
  request.writeCommunity = "private";
  request.operation = SNMP_OP_GET;
  request.count = 1;
  request.host = kAgentAddress;
  request.protocol = SNMP_PROTOCOL_IP;
  request.items[0] = MIB_ITEM{"1.3.6.1.2.1.1.5.0", SNMP_TYPE_NULL, 0, value};
  TakeTurns(
      state, "v6_us", [&] { return GetSetMIBsV6(&request) == 0; }, "load_us", [&] { return Load(h) == 0; });
  unsetenv("TARNWICK_REGISTRY");
  Quit(h);
}

void BM_PingPongKeptSocket(benchmark::State &state) {
  TheWorld();
  PinnedClient pin(state.threads() == 1);
  SNMP *h = GetHandle(kAgentAddress);
  Load(h);
  const sockaddr_in to = Address(kAgentAddress, 161);
  SOCKET s = winsock::socket(AF_INET, SOCK_DGRAM, 0);
  unsigned char answer[1536];
  for (auto _ : state) {
    winsock::sendto(s, h->sendBuffer, h->requestLength, 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
    if (winsock::recvfrom(s, answer, 1500, 0, nullptr, nullptr) <= 0) state.SkipWithError("no answer");
  }
  winsock::closesocket(s);
  Quit(h);
}

void BM_AllocationsPerLoad(benchmark::State &state) {
  TheWorld();
  PinnedClient pin(state.threads() == 1);
  SNMP *h = GetHandle(kAgentAddress);
  Load(h);
  uint64_t allocations = 0;
  for (auto _ : state) {
    const uint64_t before = AllocationCount();
    const int result = Load(h);
    allocations += AllocationCount() - before;
    if (result != 0) state.SkipWithError("load failed");
  }
  state.counters["allocs_per_load"] =
      benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
  Quit(h);
}

// ---- gets against snmpd ----------------------------------------------------------

void BM_SnmpdLoadGets(benchmark::State &state) {
  TheWorld();
  PinnedClient pin(state.threads() == 1);
  SNMP *h = GetHandle(kSnmpdAddress);
  for (auto _ : state) {
    if (Load(h) != 0) state.SkipWithError("load failed");
  }
  state.SetItemsProcessed(state.iterations());
  Quit(h);
}

netsnmp_session SessionTemplate() {
  netsnmp_session s;
  snmp_sess_init(&s);
  s.version = SNMP_VERSION_1;
  s.peername = const_cast<char *>("udp:127.0.0.1:161");
  s.community = reinterpret_cast<u_char *>(const_cast<char *>("public"));
  s.community_len = 6;
  s.retries = 0;
  s.timeout = 2000000;
  return s;
}

// The traditional session API (one thread only).
void BM_NetSnmpSynchGets(benchmark::State &state) {
  TheWorld();
  PinnedClient pin(state.threads() == 1);
  netsnmp_session templ = SessionTemplate();
  netsnmp_session *ss = snmp_open(&templ);
  for (auto _ : state) {
    netsnmp_pdu *pdu = snmp_pdu_create(SNMP_MSG_GET);
    snmp_add_null_var(pdu, kSysName, OID_LENGTH(kSysName));
    netsnmp_pdu *response = nullptr;
    if (snmp_synch_response(ss, pdu, &response) != STAT_SUCCESS || !response) state.SkipWithError("no answer");
    if (response) snmp_free_pdu(response);
  }
  state.SetItemsProcessed(state.iterations());
  snmp_close(ss);
}

// The single-session API, safe with one session per thread.
void BM_NetSnmpSessSynchGets(benchmark::State &state) {
  TheWorld();
  PinnedClient pin(state.threads() == 1);
  netsnmp_session templ = SessionTemplate();
  void *ss = snmp_sess_open(&templ);
  for (auto _ : state) {
    netsnmp_pdu *pdu = snmp_pdu_create(SNMP_MSG_GET);
    snmp_add_null_var(pdu, kSysName, OID_LENGTH(kSysName));
    netsnmp_pdu *response = nullptr;
    if (snmp_sess_synch_response(ss, pdu, &response) != STAT_SUCCESS || !response) state.SkipWithError("no answer");
    if (response) snmp_free_pdu(response);
  }
  state.SetItemsProcessed(state.iterations());
  snmp_sess_close(ss);
}

}  // namespace

BENCHMARK(BM_LoadRoundTrip);
BENCHMARK(BM_DirectCallsRoundTrip);
BENCHMARK(BM_PingPongKeptSocket);
BENCHMARK(BM_LoadBesideDirectCalls);
BENCHMARK(BM_AllocationsPerLoad);
BENCHMARK(BM_GetSetMIBsV6BesideLoad)->ArgName("registry_file")->Arg(0)->Arg(1);
BENCHMARK(BM_SnmpdLoadGets)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_NetSnmpSynchGets)->UseRealTime();
BENCHMARK(BM_NetSnmpSessSynchGets)->Threads(1)->Threads(8)->UseRealTime();

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TheWorld();  // before any benchmark thread runs
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
