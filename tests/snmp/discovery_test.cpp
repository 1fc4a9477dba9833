// Broadcast discovery: the records and their read-out, and discoveries on a
// bridge of device namespaces whose scripted agents answer the subnet
// broadcast and 255.255.255.255 from their own unicast addresses.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/bounded_child.h"
#include "fixtures/isolation.h"
#include "fixtures/net_bed.h"
#include "fixtures/scripted_agent.h"
#include "fixtures/signal_timer.h"
#include "fixtures/silent_device.h"
#include "platform/sockets.h"
#include "snmp/snmp.h"
#include "tarnwick.h"

namespace {

using tarnwick::DISCOVERY_RECORD;
using tarnwick::test::NetBed;
using tarnwick::test::ScriptedAgent;
namespace winsock = tarnwick::winsock;

// A discovery reads its time-out off the tick counter, which drops the
// sub-millisecond part of both its readings: on a finer clock the wait may
// fall up to 1 ms short of the time-out.
constexpr std::chrono::milliseconds kTickSlack{1};

OID_VALUE Value(const char *oid, int type, const char *text, int length) {
  OID_VALUE v{};
  std::snprintf(v.oid, sizeof v.oid, "%s", oid);
  v.type = type;
  std::memcpy(v.value, text, std::strlen(text) + 1);
  v.length = length;
  return v;
}

DISCOVERY_VALUE Filled(char byte) {
  DISCOVERY_VALUE d;
  std::memset(&d, byte, sizeof d);
  return d;
}

// ---- records and their read-out ------------------------------------------------

struct ToValueCase {
  const char *name;
  OID_VALUE in;
  const char *value;  // expected text of out.value (up to its NUL)
  int length;
};

TEST(DiscoveryValue, EachTypeIsWrittenAsTheCallerRecordSays) {
  const ToValueCase cases[] = {
      {"octets", Value("1.3.6.1.2.1.1.5.0", 4, "dev-1xyz", 5), "dev-1", 5},
      {"oid text", Value("1.3.6.1.2.1.1.2.0", 6, "1.3.6.1.4.1.9", 13), "1.3.6.1.4.1.9", 13},
      {"ip address", Value("1.3.6.1.4.1.9.1", 64, "10.0.0.1", 8), "10.0.0.1", 8},
      {"integer", Value("1.3.6.1.2.1.2.1.0", 2, "stale", -5), "", -5},
      {"counter", Value("1.3.6.1.2.1.2.2.1.10.1", 65, "stale", 70000), "", 70000},
      {"timeticks", Value("1.3.6.1.2.1.1.3.0", 67, "stale", 123456), "", 123456},
      {"gauge", Value("1.3.6.1.2.1.2.2.1.5.1", 66, "stale", -1), "", -1},
      {"opaque", Value("1.3.6.1.4.1.9.2", 68, "\x9f\x78xyz", 2), "\x9f\x78", 2},
      {"boolean", Value("1.3.6.1.4.1.9.3", 1, "stale", 0), "", 0},
      // Lengths outside the field never move the terminator outside it.
      {"octets, length too large", Value("1.3.6.1.2", 4, "abc", 300), nullptr, 255},
      {"octets, negative length", Value("1.3.6.1.2", 4, "abc", -7), "", 0},
  };
  for (const ToValueCase &c : cases) {
    SCOPED_TRACE(c.name);
    DISCOVERY_VALUE out = Filled('#');
    SNMP::ToDiscoveryValue(&c.in, &out);
    EXPECT_STREQ(out.oid, c.in.oid);
    EXPECT_EQ(out.type, c.in.type);
    EXPECT_EQ(out.length, c.length);
    if (c.value) {
      EXPECT_STREQ(out.value, c.value);
    }
    EXPECT_EQ(out.value[c.value ? std::strlen(c.value) : 255], '\0');
    EXPECT_EQ(out.address[0], '#') << "address is not the value's to write";
    EXPECT_EQ(out.errorStatus, 0x23232323);
  }
}

TEST(DiscoveryValue, OctetsKeepTheirBytesBeforeTheTerminator) {
  OID_VALUE in = Value("1.3.6.1.2.1.1.5.0", 4, "", 4);
  std::memcpy(in.value, "a\0b\xff", 4);
  DISCOVERY_VALUE out = Filled('#');
  SNMP::ToDiscoveryValue(&in, &out);
  EXPECT_EQ(std::memcmp(out.value, "a\0b\xff\0", 5), 0);
  EXPECT_EQ(out.length, 4);
}

class DiscoveryRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    handle.discoveryRecords.push_back(Record("10.1.2.3", {Value("1.3.6.1.2.1.1.5.0", 4, "first", 5),
                                                          Value("1.3.6.1.2.1.2.1.0", 2, "", 42)}));
    handle.discoveryRecords.push_back(Record("10.1.2.4", {}));
  }
  static DISCOVERY_RECORD Record(const char *address, std::vector<OID_VALUE> values) {
    DISCOVERY_RECORD r{};
    std::snprintf(r.address, sizeof r.address, "%s", address);
    r.values = std::move(values);
    r.errorStatus = 0;
    return r;
  }
  SNMP handle{"private", "public", 0, 2, 0};
};

TEST_F(DiscoveryRecords, AnIndexOutsideTheRecordsOrAShortArrayWritesNothing) {
  struct Case {
    int index, count, result;
  } const cases[] = {{-1, 4, 1}, {2, 4, 1}, {1 << 30, 4, 1}, {0, 1, 2}, {0, 0, 2}, {0, -1, 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << "index " << c.index << " count " << c.count);
    DISCOVERY_VALUE out[4];
    for (auto &o : out) o = Filled('#');
    EXPECT_EQ(GetBroadCastValue(c.index, out, c.count, &handle), c.result);
    for (const auto &o : out) {
      const DISCOVERY_VALUE untouched = Filled('#');
      EXPECT_EQ(std::memcmp(&o, &untouched, sizeof o), 0);
    }
  }
}

TEST_F(DiscoveryRecords, AddressAndStatusGoToTheFirstElementOnly) {
  DISCOVERY_VALUE out[3] = {Filled('#'), Filled('#'), Filled('#')};
  ASSERT_EQ(GetBroadCastValue(0, out, 3, &handle), 0);
  EXPECT_STREQ(out[0].address, "10.1.2.3");
  EXPECT_EQ(out[0].errorStatus, 0);
  EXPECT_STREQ(out[0].value, "first");
  EXPECT_STREQ(out[1].oid, "1.3.6.1.2.1.2.1.0");
  EXPECT_EQ(out[1].length, 42);
  EXPECT_EQ(out[1].address[0], '#');
  EXPECT_EQ(out[1].errorStatus, 0x23232323);
  const DISCOVERY_VALUE untouched = Filled('#');
  EXPECT_EQ(std::memcmp(&out[2], &untouched, sizeof out[2]), 0) << "beyond the record's values";
}

TEST_F(DiscoveryRecords, ARecordWithoutValuesGivesOnlyAddressAndStatus) {
  DISCOVERY_VALUE out = Filled('#');
  ASSERT_EQ(GetBroadCastValue(1, &out, 0, &handle), 0);
  EXPECT_STREQ(out.address, "10.1.2.4");
  EXPECT_EQ(out.errorStatus, 0);
  EXPECT_EQ(out.oid[0], '#');
  EXPECT_EQ(GetBroadCastSize(&handle), 2);
}

// ---- discoveries on the bed ---------------------------------------------------------

constexpr int kNet = 71;
const char *const kOids[] = {"1.3.6.1.2.1.1.5.0", "1.3.6.1.2.1.1.2.0", "1.3.6.1.2.1.2.1.0",
                             "1.3.6.1.4.1.54321.9.0", "1.3.6.1.2.1.1.3.0"};
constexpr int kItems = 5;

std::string Host(int host) { return "10.71.0." + std::to_string(host); }

// The full answer of device k: its name, object id (device 6's is 0.0), a
// number, its address and a TimeTicks.
std::string Answer(int k, int host, double delay, bool allVarbinds = true) {
  std::string varbinds = R"({"type":4,"value":"dev-)" + std::to_string(k) + R"("})";
  if (allVarbinds) {
    const std::string objectId = k == 6 ? "0.0" : "1.3.6.1.4.1.54321." + std::to_string(k);
    varbinds += R"(,{"type":6,"value":")" + objectId + R"("})";
    varbinds += R"(,{"type":2,"value":)" + std::to_string(-10 * k) + "}";
    varbinds += R"(,{"type":64,"value":")" + Host(host) + R"("})";
    varbinds += R"(,{"type":67,"value":123456})";
  }
  return R"({"delay":)" + std::to_string(delay) + R"(,"answer":{"varbinds":[)" + varbinds + "]}}";
}

std::string Script(const std::string &device, const std::string &actions) {
  return R"({"agents":[{"name":")" + device + R"(","listen":"0.0.0.0:161","script":[[)" + actions + "]]}]}";
}

struct Device {
  const char *name;
  int host;
  std::string actions;  // what the agent does for each request
};

// Answers are spaced 100 ms apart, so their arrival order is fixed.
const std::vector<Device> &Devices() {
  static const std::vector<Device> devices = {
      {"d1", 11, Answer(1, 11, 0.0)},
      {"d2", 12, Answer(2, 12, 0.1) + "," + Answer(2, 12, 0.0)},  // answers twice
      {"d3", 13, R"({"delay":0.2,"answer":{"error_status":2,"error_index":1}})"},
      {"d4", 14, R"({"delay":0.3,"raw":"30050201"},{"oversize":1600},)" + Answer(4, 14, 0.0)},
      {"d5", 15, Answer(5, 15, 0.4, false)},  // one varbind of five
      {"d6", 16, Answer(6, 16, 0.5)},
  };
  return devices;
}

class BedDiscovery : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    bed = new NetBed(kNet);
    bool ok = bed->Create();
    for (const Device &d : Devices()) ok = ok && bed->AddDevice(d.name, {d.host});
    for (const Device &d : Devices()) ok = ok && bed->StartAgent(d.name, Script(d.name, d.actions));
    bedError = ok ? "" : bed->error();
  }
  static void TearDownTestSuite() {
    delete bed;
    bed = nullptr;
  }

  void SetUp() override {
    ASSERT_EQ(bedError, "");
    ASSERT_EQ(WinsockStart(), 1);
    Init2("private", "public", SNMP_OP_GET, SNMP_PROTOCOL_IP, 500, &handle);
    OID_VALUE records[kItems] = {};
    for (int i = 0; i < kItems; ++i) {
      std::snprintf(records[i].oid, sizeof records[i].oid, "%s", kOids[i]);
      records[i].type = SNMP_TYPE_NULL;
    }
    ASSERT_EQ(SetOidMess(records, kItems, handle), 1);
  }
  void TearDown() override {
    Quit(handle);
    WinsockClose();
  }

  // The sender addresses of the records, in order.
  std::vector<std::string> Senders() {
    std::vector<std::string> list;
    DISCOVERY_VALUE out[kItems];
    for (int i = 0; i < GetBroadCastSize(handle); ++i) {
      EXPECT_EQ(GetBroadCastValue(i, out, kItems, handle), 0);
      list.push_back(out[0].address);
    }
    return list;
  }

  static std::vector<size_t> RequestCounts() {
    std::vector<size_t> counts;
    for (const Device &d : Devices()) counts.push_back(bed->Requests(d.name).size());
    return counts;
  }

  static NetBed *bed;
  static std::string bedError;
  SNMP *handle = nullptr;
};
NetBed *BedDiscovery::bed = nullptr;
std::string BedDiscovery::bedError;

TEST_F(BedDiscovery, SubnetBroadcastKeepsEveryGoodAnswerInArrivalOrder) {
  const std::vector<size_t> before = RequestCounts();
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(BroadCastLoad(bed->Broadcast().c_str(), 1, handle), 1);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000) - kTickSlack)
      << "a discovery runs for its whole time-out";

  // d2 twice; d3 (error-status 2) and d4's undecodable and oversized
  // datagrams leave no record.
  EXPECT_EQ(Senders(), (std::vector<std::string>{Host(11), Host(12), Host(12), Host(14), Host(15), Host(16)}));

  DISCOVERY_VALUE out[kItems];
  ASSERT_EQ(GetBroadCastValue(0, out, kItems, handle), 0);
  EXPECT_EQ(out[0].errorStatus, 0);
  EXPECT_STREQ(out[0].oid, kOids[0]);
  EXPECT_EQ(out[0].type, 4);
  EXPECT_STREQ(out[0].value, "dev-1");
  EXPECT_EQ(out[0].length, 5);
  EXPECT_EQ(out[1].type, 6);
  EXPECT_STREQ(out[1].value, "1.3.6.1.4.1.54321.1");
  EXPECT_EQ(out[1].length, 19);
  EXPECT_EQ(out[2].type, 2);
  EXPECT_EQ(out[2].length, -10);
  EXPECT_STREQ(out[2].value, "");
  EXPECT_EQ(out[3].type, 64);
  EXPECT_STREQ(out[3].value, "10.71.0.11");
  EXPECT_EQ(out[4].type, 67);
  EXPECT_EQ(out[4].length, 123456);
  EXPECT_STREQ(out[4].value, "");
  for (int i = 0; i < kItems; ++i) EXPECT_STREQ(out[i].oid, kOids[i]);

  // d6's object id lies outside 1.3; its answer is recorded whole.
  ASSERT_EQ(GetBroadCastValue(5, out, kItems, handle), 0);
  EXPECT_STREQ(out[0].address, Host(16).c_str());
  EXPECT_STREQ(out[1].value, "0.0");
  EXPECT_EQ(out[1].length, 3);
  EXPECT_EQ(out[2].length, -60);

  // d5 answered only its first object: the others keep d4's answers, the
  // datagram decoded before it.
  ASSERT_EQ(GetBroadCastValue(4, out, kItems, handle), 0);
  EXPECT_STREQ(out[0].address, Host(15).c_str());
  EXPECT_STREQ(out[0].value, "dev-5");
  EXPECT_STREQ(out[1].value, "1.3.6.1.4.1.54321.4");
  EXPECT_EQ(out[2].length, -40);

  // One request reached each device: the handle's current request-id (a
  // discovery does not advance it), a get with the read community.
  const std::vector<size_t> after = RequestCounts();
  for (size_t i = 0; i < Devices().size(); ++i) {
    SCOPED_TRACE(Devices()[i].name);
    ASSERT_EQ(after[i], before[i] + 1);
    const auto request = bed->Requests(Devices()[i].name).back();
    EXPECT_EQ(request.id(), 500);
    EXPECT_EQ(request.Field("pdu"), "0xa0");
    EXPECT_EQ(request.Field("community"), "7075626c6963");  // "public"
    EXPECT_EQ(request.Field("names"), std::string(kOids[0]) + "," + kOids[1] + "," + kOids[2] + "," + kOids[3] +
                                          "," + kOids[4]);
    EXPECT_EQ(request.Field("from").rfind(bed->Manager() + ":", 0), 0u);
  }
  EXPECT_EQ(handle->requestId, 500);
}

TEST_F(BedDiscovery, BoundToTheManagerAddressTheLimitedBroadcastReachesEveryDevice) {
  ASSERT_EQ(BroadCastLoadBind("255.255.255.255", bed->Manager().c_str(), 1, handle), 1);
  EXPECT_EQ(Senders(), (std::vector<std::string>{Host(11), Host(12), Host(12), Host(14), Host(15), Host(16)}));
}

TEST_F(BedDiscovery, ADestinationThatIsNoAddressIsTheLimitedBroadcast) {
  ASSERT_EQ(BroadCastLoadBind("no.such.address", bed->Manager().c_str(), 1, handle), 1);
  EXPECT_EQ(GetBroadCastSize(handle), 6);
}

TEST_F(BedDiscovery, EachDiscoveryStartsFromNoRecords) {
  ASSERT_EQ(BroadCastLoad(bed->Broadcast().c_str(), 1, handle), 1);
  ASSERT_EQ(GetBroadCastSize(handle), 6);

  // A unicast destination reaches one device only.
  ASSERT_EQ(BroadCastLoad(Host(16).c_str(), 1, handle), 1);
  EXPECT_EQ(Senders(), (std::vector<std::string>{Host(16)}));

  // A discovery that fails still empties the list first.
  EXPECT_EQ(BroadCastLoadBind(bed->Broadcast().c_str(), "10.71.0.200", 1, handle), 0) << "not a local address";
  EXPECT_EQ(GetBroadCastSize(handle), 0);
}

// Windows refuses to bind to an address that the host does not own, and a
// failed bind ends the discovery at once: a text that is no address (which
// inet_addr reads as 255.255.255.255) and broadcast or multicast addresses,
// which Linux would bind to, included.
TEST_F(BedDiscovery, ALocalAddressThatTheHostDoesNotOwnFailsAtOnce) {
  const std::vector<size_t> before = RequestCounts();
  for (const std::string &local : {std::string("not-an-address"), std::string("255.255.255.255"), bed->Broadcast(),
                                   std::string("224.0.0.1")}) {
    SCOPED_TRACE(local);
    constexpr int kSeconds = 3;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(BroadCastLoadBind(bed->Broadcast().c_str(), local.c_str(), kSeconds, handle), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(kSeconds))
        << "the time-out is not waited out";
    EXPECT_EQ(GetBroadCastSize(handle), 0);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the agents log what reached them
  EXPECT_EQ(RequestCounts(), before) << "nothing was sent";
}

TEST_F(BedDiscovery, ZeroAndNegativeTimeOutsSendOnceAndReturn) {
  for (int seconds : {0, -1}) {
    SCOPED_TRACE(seconds);
    const std::vector<size_t> before = RequestCounts();
    ASSERT_EQ(BroadCastLoad(bed->Broadcast().c_str(), seconds, handle), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the agents log what reached them
    const std::vector<size_t> after = RequestCounts();
    for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i], before[i] + 1);
  }
}

TEST_F(BedDiscovery, ARequestThatCannotBeEncodedIsNotSent) {
  OID_VALUE oneArc{};
  std::snprintf(oneArc.oid, sizeof oneArc.oid, "1");
  oneArc.type = SNMP_TYPE_NULL;
  ASSERT_EQ(SetOidMess(&oneArc, 1, handle), 1);
  const std::vector<size_t> before = RequestCounts();
  EXPECT_EQ(BroadCastLoad(bed->Broadcast().c_str(), 1, handle), 0);
  EXPECT_EQ(BroadCastLoadBind("255.255.255.255", bed->Manager().c_str(), 1, handle), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(RequestCounts(), before);
  EXPECT_EQ(GetBroadCastSize(handle), 0);
}

TEST(DiscoverySetUp, WithoutWinsockStartNoSocketIsMade) {
  ASSERT_FALSE(tarnwick::WinsockStarted());
  SNMP *h = nullptr;
  Init2("private", "public", SNMP_OP_GET, SNMP_PROTOCOL_IP, 0, &h);
  EXPECT_EQ(BroadCastLoad("127.255.255.255", 1, h), 0);
  EXPECT_EQ(BroadCastLoadBind("255.255.255.255", "127.0.0.1", 1, h), 0);
  h->protocol = SNMP_PROTOCOL_IPX;
  EXPECT_EQ(BroadCastLoad("0000000A", 1, h), 0);
  Quit(h);
}

// A handle whose one item asks for sysName.
SNMP *SysNameHandle(int protocol, int firstRequestId) {
  SNMP *h = nullptr;
  Init2("private", "public", SNMP_OP_GET, protocol, firstRequestId, &h);
  OID_VALUE name{};
  std::snprintf(name.oid, sizeof name.oid, "1.3.6.1.2.1.1.5.0");
  name.type = SNMP_TYPE_NULL;
  EXPECT_EQ(SetOidMess(&name, 1, h), 1);
  return h;
}

// ---- a flood of answers ------------------------------------------------------------

// A BER length at message[*at], *at moved past it; -1 when it does not fit.
int ReadLength(const unsigned char *message, int length, int *at) {
  if (*at >= length) return -1;
  const int first = message[(*at)++];
  if (first < 0x80) return first;
  const int bytes = first & 0x7F;
  if (bytes > 2) return -1;
  int value = 0;
  for (int i = 0; i < bytes; ++i) {
    if (*at >= length) return -1;
    value = value << 8 | message[(*at)++];
  }
  return value;
}

// The request turned into its own answer: the PDU tag after version and
// community becomes GetResponse's, the varbinds stay as they were asked.
bool AnswerOf(unsigned char *message, int length) {
  int at = 0;
  if (length < 2 || message[at++] != 0x30 || ReadLength(message, length, &at) < 0) return false;
  for (const unsigned char tag : {0x02, 0x04}) {  // version, community
    if (at >= length || message[at++] != tag) return false;
    const int n = ReadLength(message, length, &at);
    if (n < 0) return false;
    at += n;
  }
  if (at >= length || message[at] != 0xA0) return false;
  message[at] = 0xA2;
  return true;
}

// A sender on 127.0.0.1:161 that takes the first request; then each of its
// senders, the k-th from 127.0.0.(1 + k), sends the answer back again and
// again, as fast as its socket takes it, until stopped.
class AnswerFlood {
 public:
  explicit AnswerFlood(int senders = 1) : senders_(senders) {}
  ~AnswerFlood() { Stop(); }

  bool Start() {
    socket_ = winsock::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = Loopback(1, 161);
    if (socket_ == tarnwick::INVALID_SOCKET ||
        winsock::bind(socket_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0)
      return false;
    thread_ = std::thread([this] { Run(); });
    return true;
  }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (socket_ != tarnwick::INVALID_SOCKET) winsock::closesocket(socket_);
    socket_ = tarnwick::INVALID_SOCKET;
  }
  long long sent() const { return sent_; }

 private:
  static sockaddr_in Loopback(int host, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK - 1 + host);
    return a;
  }

  void Run() {
    winsock::fd_set readable;
    winsock::fd_zero(&readable);
    winsock::fd_add(socket_, &readable);
    timeval wait{5, 0};
    if (winsock::select(0, &readable, nullptr, nullptr, &wait) != 1) return;
    unsigned char message[1500];
    sockaddr_in from{};
    int fromLength = sizeof from;
    const int length = winsock::recvfrom(socket_, message, sizeof message, 0, reinterpret_cast<sockaddr *>(&from),
                                         &fromLength);
    if (!AnswerOf(message, length)) return;
    std::vector<std::thread> senders;
    for (int k = 0; k < senders_; ++k) senders.emplace_back([&, k] { Send(k, message, length, from); });
    for (std::thread &t : senders) t.join();
  }

  void Send(int k, const unsigned char *message, int length, const sockaddr_in &to) {
    const tarnwick::SOCKET s = winsock::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = Loopback(1 + k, 0);
    if (s == tarnwick::INVALID_SOCKET) return;
    if (winsock::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) {
      while (!stop_) {
        if (winsock::sendto(s, message, length, 0, reinterpret_cast<const sockaddr *>(&to), sizeof to) == length)
          ++sent_;
      }
    }
    winsock::closesocket(s);
  }

  const int senders_;
  tarnwick::SOCKET socket_ = tarnwick::INVALID_SOCKET;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<long long> sent_{0};
};

class DiscoveryFlood : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(WinsockStart(), 1);
    ASSERT_TRUE(flood.Start());
    handle = SysNameHandle(SNMP_PROTOCOL_IP, 700);
  }
  void TearDown() override {
    flood.Stop();
    Quit(handle);
    WinsockClose();
  }
  AnswerFlood flood;
  SNMP *handle = nullptr;
};

TEST_F(DiscoveryFlood, RecordsStopAtTheCapAndTheDiscoveryStillRunsItsTimeOut) {
  constexpr int kCap = 65536;
  // Long enough for well over the cap to arrive from a flood on loopback,
  // also on a loaded machine under the sanitizers, where as few as 27,000
  // answers a second were seen to get through.
  constexpr int kSeconds = 6;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(BroadCastLoad("127.0.0.1", kSeconds, handle), 1);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  flood.Stop();
  EXPECT_GE(elapsed, std::chrono::seconds(kSeconds) - kTickSlack) << "answers past the cap do not end the wait";
  ASSERT_GT(flood.sent(), kCap) << "the flood must outnumber the cap";

  EXPECT_EQ(GetBroadCastSize(handle), kCap);
  DISCOVERY_VALUE out;
  EXPECT_EQ(GetBroadCastValue(kCap - 1, &out, 1, handle), 0);
  EXPECT_STREQ(out.address, "127.0.0.1");
  EXPECT_STREQ(out.oid, "1.3.6.1.2.1.1.5.0");
  EXPECT_EQ(GetBroadCastValue(kCap, &out, 1, handle), 1);
}

// Each record holds one value of 776 bytes per item, so with many items the
// bound on values in all comes long before the one on records: 150 items
// give 1,747 records (262,050 values, about 200 MB). Without it the records
// of such a flood grow by 116 KB each until memory runs out; the child's
// bound of 1 GiB above what it starts with turns that into a failure.
TEST(DiscoveryFloodOfValues, ValuesStopAtTheirBoundAndTheDiscoveryStillRunsItsTimeOut) {
  constexpr int kItems = 150;
  constexpr int kMostValues = 262144;
  constexpr int kRecords = kMostValues / kItems;
  constexpr int kSeconds = 3;
  ASSERT_EQ(WinsockStart(), 1);
  AnswerFlood flood(4);
  ASSERT_TRUE(flood.Start());
  SNMP *h = nullptr;
  Init2("private", "public", SNMP_OP_GET, SNMP_PROTOCOL_IP, 900, &h);
  // Short names, so that the request of 150 items fits one datagram.
  std::vector<OID_VALUE> items(kItems);
  for (int k = 0; k < kItems; ++k) {
    std::snprintf(items[k].oid, sizeof items[k].oid, "1.3.%d", k);
    items[k].type = SNMP_TYPE_NULL;
  }
  ASSERT_EQ(SetOidMess(items.data(), kItems, h), 1);

  struct Outcome {
    int result;
    double seconds;
    int size;
    int readLast, readPastLast;
    char address[21];
    char lastOid[512];
  };
  const auto run = tarnwick::test::InBoundedChild<Outcome>(30, 1ull << 30, [&] {
    Outcome o{};
    const auto start = std::chrono::steady_clock::now();
    o.result = BroadCastLoad("127.0.0.1", kSeconds, h);
    o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    o.size = GetBroadCastSize(h);
    std::vector<DISCOVERY_VALUE> out(kItems);
    o.readLast = GetBroadCastValue(o.size - 1, out.data(), kItems, h);
    std::memcpy(o.address, out[0].address, sizeof o.address);
    std::memcpy(o.lastOid, out[kItems - 1].oid, sizeof o.lastOid);
    o.readPastLast = GetBroadCastValue(o.size, out.data(), kItems, h);
    return o;
  });
  flood.Stop();
  Quit(h);
  WinsockClose();

  ASSERT_TRUE(run.delivered) << run.failure;
  const Outcome &o = run.value;
  EXPECT_EQ(o.result, 1);
  EXPECT_GE(o.seconds, kSeconds - 0.002) << "answers past the bound do not end the wait";
  ASSERT_GT(flood.sent(), kRecords) << "the flood must outnumber the bound";
  EXPECT_EQ(o.size, kRecords);
  EXPECT_EQ(o.readLast, 0);
  const std::string address = o.address;
  EXPECT_TRUE(address == "127.0.0.1" || address == "127.0.0.2" || address == "127.0.0.3" || address == "127.0.0.4")
      << address << " is none of the senders";
  EXPECT_STREQ(o.lastOid, "1.3.149");
  EXPECT_EQ(o.readPastLast, 1);
}

// A discovery runs its time-out as a whole, however often a signal
// interrupts its waits, over IPv4 as over IPX.
TEST(DiscoveryUnderSignals, ASignalTimerNeitherCutsNorLengthensTheTimeOut) {
  tarnwick::test::SilentDevice device;
  ASSERT_TRUE(device.bound());
  ASSERT_EQ(WinsockStart(), 1);
  SNMP *h = SysNameHandle(SNMP_PROTOCOL_IP, 100);
  EXPECT_TRUE(tarnwick::test::ReturnedAfter(
      tarnwick::test::UnderSignalTimer(8, [&] { return BroadCastLoad("127.0.0.1", 1, h); }), 1.0, 1));
  Quit(h);
  WinsockClose();
}

// A load leaves the answer's version and status fields in the handle; the
// discovery's request still carries version 0 and cleared status fields.
TEST(DiscoveryRequest, CarriesVersion0AndClearedStatusAfterALoad) {
  ScriptedAgent agent;
  ASSERT_TRUE(agent.Start(R"({"agents":[{"name":"a","listen":"127.0.0.1:161","script":)"
                          R"([[{"answer":{"version":1,"error_status":2,"error_index":1}}], [{"answer":{}}]]}]})"));
  ASSERT_EQ(WinsockStart(), 1);
  SNMP *h = nullptr;
  Init2("private", "public", SNMP_OP_GET, SNMP_PROTOCOL_IP, 500, &h);
  SetAddress("127.0.0.1", h);
  OID_VALUE name{};
  std::snprintf(name.oid, sizeof name.oid, "1.3.6.1.2.1.1.5.0");
  name.type = SNMP_TYPE_NULL;
  ASSERT_EQ(SetOidMess(&name, 1, h), 1);
  EXPECT_EQ(Load(h), 2);
  EXPECT_EQ(BroadCastLoad("127.0.0.1", 1, h), 1);
  EXPECT_EQ(GetBroadCastSize(h), 1);
  Quit(h);
  WinsockClose();

  const auto requests = agent.Requests();
  ASSERT_EQ(requests.size(), 2u);
  const auto &discovery = requests[1];
  EXPECT_EQ(discovery.id(), 501);
  EXPECT_EQ(discovery.Field("version"), "0");
  EXPECT_EQ(discovery.Field("error_status"), "0");
  EXPECT_EQ(discovery.Field("error_index"), "0");
}

// ---- IPX, through the tunnel peer with agents behind it -------------------------

std::string IpxAgent(const char *name, const char *network, const char *node, double delay) {
  return std::string(R"({"name":")") + name + R"(","ipx":{"network":")" + network + R"(","node":")" + node +
         R"("},"script":[[{"delay":)" + std::to_string(delay) + R"(,"answer":{"varbinds":[{"type":4,"value":")" +
         name + R"("}]}}]]})";
}

class IpxDiscovery : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(agents.Start(R"({"ipx_tunnel":"127.0.0.1:213","agents":[)" +
                             IpxAgent("x1", "0000000A", "00001B2C3D01", 0.0) + "," +
                             IpxAgent("x2", "0000000A", "00001B2C3D02", 0.1) + "," +
                             IpxAgent("x3", "0000000A", "0000AABBCCDD", 0.2) + "," +
                             IpxAgent("y1", "0000000B", "00001B2C3D01", 0.0) + "]}"));
    ASSERT_EQ(WinsockStart(), 1);
    handle = SysNameHandle(SNMP_PROTOCOL_IPX, 300);
  }
  void TearDown() override {
    Quit(handle);
    WinsockClose();
    agents.Stop();
  }
  ScriptedAgent agents;
  SNMP *handle = nullptr;
};

TEST_F(IpxDiscovery, EveryNodeOfTheNetworkAnswersWithItsFullAddress) {
  // The bound form runs the same IPX discovery; the local address is unused.
  for (bool bound : {false, true}) {
    SCOPED_TRACE(bound ? "bound" : "unbound");
    const size_t before = agents.Requests().size();
    ASSERT_EQ(bound ? BroadCastLoadBind("0000000A", "192.0.2.1", 1, handle) : BroadCastLoad("0000000Axyz", 1, handle),
              1);
    ASSERT_EQ(GetBroadCastSize(handle), 3);
    const char *const expected[][2] = {
        {"0000000a00001b2c3d01", "x1"}, {"0000000a00001b2c3d02", "x2"}, {"0000000a0000aabbccdd", "x3"}};
    for (int i = 0; i < 3; ++i) {
      DISCOVERY_VALUE out;
      ASSERT_EQ(GetBroadCastValue(i, &out, 1, handle), 0);
      EXPECT_STREQ(out.address, expected[i][0]);
      EXPECT_STREQ(out.value, expected[i][1]);
    }
    const auto requests = agents.Requests();
    ASSERT_EQ(requests.size(), before + 3) << "one broadcast datagram, delivered to the three nodes of 0000000A";
    for (size_t i = before; i < requests.size(); ++i) {
      EXPECT_EQ(requests[i].Field("ipx_dst"), "0000000a:ffffffffffff:900f");
      EXPECT_EQ(requests[i].id(), 300);
    }
  }
}

TEST_F(IpxDiscovery, ASignalTimerNeitherCutsNorLengthensTheTimeOut) {
  EXPECT_TRUE(tarnwick::test::ReturnedAfter(
      tarnwick::test::UnderSignalTimer(8, [&] { return BroadCastLoad("0000000A", 1, handle); }), 1.0, 1));
}

TEST_F(IpxDiscovery, ADestinationWithoutAFullNetworkNumberIsRefused) {
  for (const char *destination : {"", "0000", "000000A", "0000zz0A"}) {
    SCOPED_TRACE(destination);
    EXPECT_EQ(BroadCastLoad(destination, 1, handle), 0);
  }
  EXPECT_TRUE(agents.Requests().empty());
}

}  // namespace
