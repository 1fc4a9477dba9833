// The request handle's own operations: constructors, ClearStatus, Reset.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/settings.h"
#include "snmp/item_fixtures.h"
#include "snmp/snmp.h"

namespace tarnwick {
namespace {

std::string Text(const OCTETS &c) { return std::string(reinterpret_cast<const char *>(c.data), c.length); }

TEST(Handle, DefaultReadCommunityIsTheBuiltInSixCharacters) {
  EXPECT_EQ(settings::DefaultReadCommunity(), "public");
  SNMP handle("secret", SNMP_OP_SET, SNMP_PROTOCOL_IPX, 10);
  EXPECT_EQ(Text(handle.readCommunity), "public");
  EXPECT_EQ(handle.readCommunity.capacity, 6);
  EXPECT_EQ(handle.readCommunity.data[6], '\0');
  EXPECT_EQ(Text(handle.writeCommunity), "secret");
  EXPECT_EQ(handle.operation, SNMP_OP_SET);
  EXPECT_EQ(handle.protocol, SNMP_PROTOCOL_IPX);
  EXPECT_EQ(handle.requestId, 10);
}

TEST(Handle, DefaultConstructorHasNoCommunities) {
  SNMP handle;
  EXPECT_EQ(handle.readCommunity.data, nullptr);
  EXPECT_EQ(handle.writeCommunity.data, nullptr);
  EXPECT_EQ(handle.waitSeconds, 2);
  EXPECT_EQ(handle.waitMicroseconds, 0);
  EXPECT_EQ(handle.useAddressInfo, 0);
  EXPECT_TRUE(handle.items.empty());
  EXPECT_TRUE(handle.discoveryRecords.empty());
  EXPECT_EQ(handle.GetAddress(), "");

  // A later Reset gives it its communities.
  handle.Reset("w", "r", SNMP_OP_GETNEXT, SNMP_PROTOCOL_IP, 3);
  EXPECT_EQ(Text(handle.writeCommunity), "w");
  EXPECT_EQ(Text(handle.readCommunity), "r");
}

TEST(Handle, ClearStatusZeroesOnlyTheStatusFields) {
  SNMP handle("w", "r", SNMP_OP_SET, SNMP_PROTOCOL_IP, 200);
  handle.version = 1;
  handle.errorStatus = 2;
  handle.errorIndex = 3;
  handle.loadExFlag = 1;
  handle.requestId = 201;
  handle.itemCount = 4;
  handle.answerPduType = 2;
  handle.answerRequestId = 201;
  handle.answerVarbindCount = 4;
  handle.ClearStatus();
  EXPECT_EQ(handle.version, 0);
  EXPECT_EQ(handle.errorStatus, 0);
  EXPECT_EQ(handle.errorIndex, 0);
  EXPECT_EQ(handle.loadExFlag, 0);
  EXPECT_EQ(handle.requestId, 201);
  EXPECT_EQ(handle.itemCount, 4);
  EXPECT_EQ(handle.operation, SNMP_OP_SET);
  EXPECT_EQ(handle.answerPduType, 2);
  EXPECT_EQ(handle.answerRequestId, 201);
  EXPECT_EQ(handle.answerVarbindCount, 4);
}

TEST(Handle, ResetKeepsItemsAddressWaitAndStatus) {
  SNMP handle("w", "r", SNMP_OP_GET, SNMP_PROTOCOL_IP, 0);
  OID_VALUE record = test::MakeRecord("1.3.6.1", SNMP_TYPE_INTEGER, "", 5);
  ASSERT_EQ(handle.SetItems(&record, 1), 1);
  handle.SetAddress("10.1.2.3");
  handle.waitSeconds = 7;
  handle.waitMicroseconds = 9;
  handle.errorStatus = 2;
  handle.errorIndex = 1;

  handle.ResetWithDefaultCommunity("write", SNMP_OP_SET, SNMP_PROTOCOL_IPX, 40);
  EXPECT_EQ(Text(handle.writeCommunity), "write");
  EXPECT_EQ(Text(handle.readCommunity), "public");
  EXPECT_EQ(handle.operation, SNMP_OP_SET);
  EXPECT_EQ(handle.protocol, SNMP_PROTOCOL_IPX);
  EXPECT_EQ(handle.requestId, 40);
  EXPECT_EQ(handle.items.size(), 1u);
  EXPECT_EQ(handle.GetAddress(), "10.1.2.3");
  EXPECT_EQ(handle.waitSeconds, 7);
  EXPECT_EQ(handle.waitMicroseconds, 9);
  EXPECT_EQ(handle.errorStatus, 2);
  EXPECT_EQ(handle.errorIndex, 1);
}

}  // namespace
}  // namespace tarnwick
