#include <gtest/gtest.h>
#include <netdb.h>

#include <cstring>

#include "api/tarnwick_app.h"
#include "platform/module_state.h"
#include "platform/sockets.h"
#include "snmp/snmp.h"
#include "tarnwick.h"

namespace {

std::string CommunityText(const OCTETS &c) { return std::string(reinterpret_cast<const char *>(c.data), c.length); }

TEST(HandleExports, Init2CopiesBothCommunitiesAndStartsInTheConstructorState) {
  SNMP *h = nullptr;
  Init2("private", "public", 3, 2, 200, &h);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(CommunityText(h->writeCommunity), "private");
  EXPECT_EQ(h->writeCommunity.capacity, 7);
  EXPECT_EQ(h->writeCommunity.data[7], '\0');
  EXPECT_EQ(CommunityText(h->readCommunity), "public");
  EXPECT_EQ(h->operation, 3);
  EXPECT_EQ(h->protocol, 2);
  EXPECT_EQ(h->requestId, 200);
  EXPECT_EQ(h->waitSeconds, 2);
  EXPECT_EQ(h->waitMicroseconds, 0);
  EXPECT_EQ(h->useAddressInfo, 0);
  EXPECT_TRUE(h->items.empty());
  EXPECT_EQ(GetError_Sts(h), 0);
  EXPECT_EQ(GetError_Idx(h), 0);
  Quit(h);
}

TEST(HandleExports, Init2WithEmptyCommunitiesHasZeroLengthAndCapacity) {
  SNMP *h = nullptr;
  Init2("", "", 0, 2, 0, &h);
  EXPECT_EQ(h->writeCommunity.length, 0);
  EXPECT_EQ(h->writeCommunity.capacity, 0);
  EXPECT_EQ(h->readCommunity.length, 0);
  EXPECT_EQ(h->readCommunity.capacity, 0);
  ASSERT_NE(h->readCommunity.data, nullptr);
  EXPECT_EQ(h->readCommunity.data[0], '\0');
  Quit(h);
}

TEST(HandleExports, InitTakesTheDefaultReadCommunity) {
  SNMP *h = nullptr;
  Init("private", 0, 2, 7, &h);
  EXPECT_EQ(CommunityText(h->writeCommunity), "private");
  EXPECT_EQ(CommunityText(h->readCommunity), "public");
  Quit(h);
}

TEST(HandleExports, SettersWriteTheirFields) {
  SNMP *h = nullptr;
  Init2("w", "r", 0, 2, 0, &h);
  SetOperation(1, h);
  SetWaitTime(5, 250000, h);
  SetAddress("10.0.0.9", h);
  EXPECT_EQ(h->operation, 1);
  EXPECT_EQ(h->waitSeconds, 5);
  EXPECT_EQ(h->waitMicroseconds, 250000);
  EXPECT_EQ(h->GetAddress(), "10.0.0.9");
  EXPECT_FALSE(h->HasAddressInfo());

  sockaddr_storage storage{};
  addrinfo info{};
  info.ai_family = AF_INET6;
  info.ai_socktype = SOCK_DGRAM;
  info.ai_addrlen = sizeof(sockaddr_in6);
  info.ai_addr = reinterpret_cast<sockaddr *>(&storage);
  SetAddressInfo(&info, h);
  EXPECT_TRUE(h->HasAddressInfo());
  EXPECT_EQ(h->GetAddressInfo()->ai_addr, info.ai_addr) << "the record is copied, not its address";
  SetAddress("10.0.0.10", h);
  EXPECT_TRUE(h->HasAddressInfo()) << "SetAddress keeps the resolver record in use";
  Quit(h);
}

TEST(HandleExports, ResetReplacesTheCommunitiesAndDropsTheResolverRecord) {
  SNMP h("w", "r", 0, 2, 0);
  addrinfo info{};
  h.SetAddressInfo(&info);
  h.Reset("write2", "read2", 3, 6, 50);
  EXPECT_EQ(CommunityText(h.writeCommunity), "write2");
  EXPECT_EQ(CommunityText(h.readCommunity), "read2");
  EXPECT_EQ(h.operation, 3);
  EXPECT_EQ(h.protocol, 6);
  EXPECT_EQ(h.requestId, 50);
  EXPECT_FALSE(h.HasAddressInfo());
  h.ResetWithDefaultCommunity("w3", 0, 2, 1);
  EXPECT_EQ(CommunityText(h.readCommunity), "public");
}

TEST(HandleExports, QuitAcceptsNull) { Quit(nullptr); }

TEST(HandleExports, WinsockStartCountsStarts) {
  ASSERT_FALSE(tarnwick::WinsockStarted());
  EXPECT_EQ(WinsockStart(), 1);
  EXPECT_EQ(WinsockStart(), 1);
  WinsockClose();
  EXPECT_TRUE(tarnwick::WinsockStarted()) << "two starts, one close: still started";
  WinsockClose();
  EXPECT_FALSE(tarnwick::WinsockStarted());
  WinsockClose();  // one close too many is harmless
  EXPECT_FALSE(tarnwick::WinsockStarted());
}

TEST(ModuleState, GuardsNestAndRestoreTheCallersState) {
  using namespace tarnwick;
  AFX_MODULE_STATE *host = AfxGetModuleState();
  ASSERT_NE(host, AfxGetStaticModuleState());
  {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    EXPECT_EQ(AfxGetModuleState(), AfxGetStaticModuleState());
    {
      AFX_MANAGE_STATE(AfxGetStaticModuleState());
      EXPECT_EQ(AfxGetModuleState(), AfxGetStaticModuleState());
    }
    EXPECT_EQ(AfxGetModuleState(), AfxGetStaticModuleState());
  }
  EXPECT_EQ(AfxGetModuleState(), host);
}

TEST(Application, TheAppIsTheModulesApplicationWithAnEmptyMessageMap) {
  using namespace tarnwick;
  EXPECT_EQ(CWinApp::current(), &theApp);
  EXPECT_EQ(theApp.appName(), nullptr);
  const AFX_MSGMAP *map = theApp.GetMessageMap();
  EXPECT_EQ(map->lpEntries[0].message, 0u);
  EXPECT_EQ(map->pfnGetBaseMap(), CWinApp::GetThisMessageMap());
}

}  // namespace
