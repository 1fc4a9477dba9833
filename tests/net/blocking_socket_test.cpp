#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

#include "net/blocking_socket.h"
#include "platform/sockets.h"
#include "platform/ticks.h"

namespace {

using namespace tarnwick;

sockaddr *Sa(sockaddr_in *a) { return reinterpret_cast<sockaddr *>(a); }

sockaddr_in Loopback(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

bool IsOpenSocket(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

class BlockingSocket : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(WSAStartup(0x0101), 0);
    // Handle 0 is "no socket" to the class; make sure descriptor 0 is open
    // (and no socket), so that a close or a wait on it would show.
    if (fcntl(0, F_GETFD) < 0) {
      ASSERT_EQ(open("/dev/null", O_RDONLY), 0);
    }
  }
  void TearDown() override { WSACleanup(); }

  // A datagram socket bound to 127.0.0.1 on a port of the system's choice.
  static void BoundDatagram(CBlockingSocket &s, sockaddr_in *address) {
    ASSERT_NE(s.Create(SOCK_DGRAM), INVALID_SOCKET);
    sockaddr_in a = Loopback(0);
    ASSERT_EQ(s.Bind(Sa(&a)), 0);
    ASSERT_EQ(s.GetSockName(Sa(address)), 0);
  }

  // A connected stream pair on loopback: client, and the server's side.
  static void StreamPair(CBlockingSocket &client, CBlockingSocket &served) {
    CBlockingSocket listener;
    ASSERT_NE(listener.Create(SOCK_STREAM), INVALID_SOCKET);
    sockaddr_in a = Loopback(0);
    ASSERT_EQ(listener.Bind(Sa(&a)), 0);
    ASSERT_EQ(listener.Listen(), 0);
    ASSERT_EQ(listener.GetSockName(Sa(&a)), 0);
    ASSERT_NE(client.Create(SOCK_STREAM), INVALID_SOCKET);
    ASSERT_EQ(client.Connect(Sa(&a)), 0);
    sockaddr_in peer{};
    ASSERT_EQ(listener.Accept(served, Sa(&peer)), 1);
    listener.Close();
  }
};

TEST(BlockingSocketClass, CarriesItsRunTimeClassRecord) {
  CBlockingSocket socket;
  const CObject &object = socket;
  const CRuntimeClass *cls = object.GetRuntimeClass();
  ASSERT_EQ(cls, RUNTIME_CLASS(CBlockingSocket));
  EXPECT_STREQ(cls->m_lpszClassName, "CBlockingSocket");
  EXPECT_EQ(cls->m_wSchema, 0xFFFFu);
  EXPECT_EQ(cls->m_pBaseClass, RUNTIME_CLASS(CObject));
  EXPECT_EQ(cls->CreateObject(), nullptr) << "not creatable by name";
  EXPECT_TRUE(object.IsKindOf(RUNTIME_CLASS(CObject)));
  EXPECT_FALSE(CObject::classCObject.IsDerivedFrom(RUNTIME_CLASS(CBlockingSocket)));
  EXPECT_EQ(socket.handle, 0);
}

TEST_F(BlockingSocket, SendsOnNoSocketFailWithoutTouchingDescriptorZero) {
  const SOCKET handles[] = {0, INVALID_SOCKET};
  sockaddr_in to = Loopback(9);
  unsigned char data[4] = {1, 2, 3, 4};
  for (SOCKET h : handles) {
    SCOPED_TRACE(h);
    CBlockingSocket s;
    s.handle = h;
    EXPECT_EQ(s.SendTo(data, sizeof data, Sa(&to), 1), -1);
    EXPECT_EQ(s.Send(data, sizeof data, 1), -1);
    uint32_t start = GetTickCount();
    EXPECT_EQ(s.ReceiveFrom(data, sizeof data, Sa(&to), 2), SOCKET_ERROR);
    EXPECT_EQ(s.Receive(data, sizeof data, 2), -1);
    EXPECT_LT(GetTickCount() - start, 1000u) << "a wait on no socket fails at once";
    s.CloseNow();
    EXPECT_EQ(s.handle, 0);
  }
  EXPECT_NE(fcntl(0, F_GETFD), -1) << "descriptor 0 was closed";
}

TEST_F(BlockingSocket, ReceiveTimesOutWithZeroUnlessADatagramWaits) {
  CBlockingSocket receiver, sender;
  sockaddr_in to{};
  BoundDatagram(receiver, &to);
  ASSERT_NE(sender.Create(SOCK_DGRAM), INVALID_SOCKET);

  unsigned char buffer[64];
  std::memset(buffer, 0x5A, sizeof buffer);
  sockaddr_in from{};
  EXPECT_EQ(receiver.ReceiveFrom(buffer, sizeof buffer, Sa(&from), 0), 0);
  EXPECT_EQ(buffer[0], 0x5A) << "nothing read on time-out";

  const unsigned char request[] = {0x30, 0x03, 0x02, 0x01, 0x00};
  ASSERT_EQ(sender.SendTo(request, sizeof request, Sa(&to), 1), 5);
  ASSERT_EQ(receiver.ReceiveFrom(buffer, sizeof buffer, Sa(&from), 0), 5) << "already waiting";
  EXPECT_EQ(std::memcmp(buffer, request, 5), 0);
  sockaddr_in senderAddress{};
  ASSERT_EQ(sender.GetSockName(Sa(&senderAddress)), 0);
  EXPECT_EQ(from.sin_port, senderAddress.sin_port);
  EXPECT_EQ(from.sin_addr.s_addr, htonl(INADDR_LOOPBACK));

  // The reply path: the receiver answers the address it got.
  ASSERT_EQ(receiver.SendTo(request, 3, Sa(&from), 1), 3);
  EXPECT_EQ(sender.ReceiveFrom(buffer, sizeof buffer, Sa(&from), 1), 3);
  EXPECT_EQ(from.sin_port, to.sin_port);
  receiver.Close();
  sender.Close();
}

// What arrives 0.2 s into a wait of 2 s is received: the waits last their
// whole seconds.
TEST_F(BlockingSocket, ReceivesWaitForWhatArrivesWithinTheirSeconds) {
  CBlockingSocket receiver, sender;
  sockaddr_in to{};
  BoundDatagram(receiver, &to);
  ASSERT_NE(sender.Create(SOCK_DGRAM), INVALID_SOCKET);
  std::thread late([&] {
    Sleep(200);
    sender.SendTo("abc", 3, Sa(&to), 1);
  });
  char buffer[8];
  sockaddr_in from{};
  EXPECT_EQ(receiver.ReceiveFrom(buffer, sizeof buffer, Sa(&from), 2), 3);
  late.join();
  receiver.Close();
  sender.Close();

  CBlockingSocket client, served;
  StreamPair(client, served);
  std::thread answer([&] {
    Sleep(200);
    served.Send("ok", 2, 1);
  });
  EXPECT_EQ(client.Receive(buffer, sizeof buffer, 2), 2);
  answer.join();
  client.Close();
  served.Close();
}

TEST_F(BlockingSocket, DatagramLongerThanTheBufferIsAFailure) {
  CBlockingSocket receiver, sender;
  sockaddr_in to{};
  BoundDatagram(receiver, &to);
  ASSERT_NE(sender.Create(SOCK_DGRAM), INVALID_SOCKET);
  unsigned char data[1501];
  std::memset(data, 0x11, sizeof data);
  ASSERT_EQ(sender.SendTo(data, sizeof data, Sa(&to), 1), 1501);
  ASSERT_EQ(sender.SendTo(data, 1500, Sa(&to), 1), 1500);

  unsigned char buffer[1536];
  sockaddr_in from{};
  EXPECT_EQ(receiver.ReceiveFrom(buffer, 1500, Sa(&from), 1), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEMSGSIZE);
  EXPECT_EQ(receiver.ReceiveFrom(buffer, 1500, Sa(&from), 1), 1500) << "an exact fit is received";
  receiver.Close();
  sender.Close();
}

TEST_F(BlockingSocket, CloseTwiceClosesOnlyTheFirstTime) {
  CBlockingSocket first;
  ASSERT_NE(first.Create(SOCK_DGRAM), INVALID_SOCKET);
  const SOCKET number = first.handle;
  first.Close();
  EXPECT_EQ(first.handle, 0);
  EXPECT_FALSE(IsOpenSocket(number));

  // The next socket is likely to get the same number; a second Close of
  // the first object must not close it.
  CBlockingSocket second;
  ASSERT_NE(second.Create(SOCK_DGRAM), INVALID_SOCKET);
  first.Close();
  EXPECT_TRUE(IsOpenSocket(second.handle));
  second.CloseNow();
  EXPECT_EQ(second.handle, 0);
}

// Handle 0 is "no socket" to the class, yet descriptor 0 may be a socket of
// the process (a service started with its socket as standard input): Close
// of an object without a socket must leave it open.
TEST_F(BlockingSocket, CloseWithoutASocketLeavesDescriptorZeroAlone) {
  const int saved = dup(0);
  ASSERT_GE(saved, 0);
  CBlockingSocket standardInput;
  ASSERT_NE(standardInput.Create(SOCK_DGRAM), INVALID_SOCKET);
  ASSERT_EQ(dup2(standardInput.handle, 0), 0);
  standardInput.Close();
  ASSERT_TRUE(IsOpenSocket(0));

  CBlockingSocket never;
  never.Close();
  EXPECT_TRUE(IsOpenSocket(0)) << "a new object";
  CBlockingSocket closed;
  ASSERT_NE(closed.Create(SOCK_DGRAM), INVALID_SOCKET);
  closed.Close();
  closed.Close();
  EXPECT_TRUE(IsOpenSocket(0)) << "a second Close";

  ASSERT_EQ(dup2(saved, 0), 0);
  close(saved);
}

TEST_F(BlockingSocket, DestroyingTheObjectLeavesTheSocketOpen) {
  SOCKET number;
  {
    CBlockingSocket *s = new CBlockingSocket;
    ASSERT_NE(s->Create(SOCK_DGRAM), INVALID_SOCKET);
    number = s->handle;
    CObject *object = s;
    delete object;
  }
  EXPECT_TRUE(IsOpenSocket(number));
  EXPECT_EQ(winsock::closesocket(number), 0);
}

TEST_F(BlockingSocket, StreamConnectAcceptSendReceive) {
  CBlockingSocket listener, client, served;
  ASSERT_NE(listener.Create(SOCK_STREAM), INVALID_SOCKET);
  sockaddr_in server = Loopback(0);
  ASSERT_EQ(listener.Bind(Sa(&server)), 0);
  ASSERT_EQ(listener.Listen(), 0);
  ASSERT_EQ(listener.GetSockName(Sa(&server)), 0);
  ASSERT_NE(client.Create(SOCK_STREAM), INVALID_SOCKET);
  ASSERT_EQ(client.Connect(Sa(&server)), 0);

  sockaddr_in peer{}, clientName{}, clientPeer{};
  ASSERT_EQ(listener.Accept(served, Sa(&peer)), 1);
  ASSERT_EQ(client.GetSockName(Sa(&clientName)), 0);
  ASSERT_EQ(client.GetPeerName(Sa(&clientPeer)), 0);
  EXPECT_EQ(peer.sin_port, clientName.sin_port);
  EXPECT_EQ(clientPeer.sin_port, server.sin_port);

  const char text[] = "request line";
  EXPECT_EQ(client.SendAll(text, sizeof text, 1), static_cast<int>(sizeof text));
  char buffer[64] = {};
  int got = 0;
  while (got < static_cast<int>(sizeof text)) {
    int n = served.Receive(buffer + got, sizeof buffer - got, 1);
    ASSERT_GT(n, 0);
    got += n;
  }
  EXPECT_STREQ(buffer, text);
  EXPECT_EQ(served.Send("ok", 2, 1), 2);
  EXPECT_EQ(client.Receive(buffer, sizeof buffer, 1), 2);

  EXPECT_EQ(client.Receive(buffer, sizeof buffer, 0), 0) << "time-out, nothing pending";
  served.Close();
  EXPECT_EQ(client.Receive(buffer, sizeof buffer, 1), 0) << "the peer closed";
  client.Close();
  listener.Close();
}

TEST_F(BlockingSocket, AcceptWithoutListeningFails) {
  CBlockingSocket s, peer;
  ASSERT_NE(s.Create(SOCK_STREAM), INVALID_SOCKET);
  sockaddr_in a{};
  EXPECT_EQ(s.Accept(peer, Sa(&a)), 0);
  EXPECT_EQ(peer.handle, INVALID_SOCKET);
  s.Close();
}

TEST_F(BlockingSocket, SendAllOfNothingSendsNothingAndReturnsZero) {
  CBlockingSocket client, served;
  StreamPair(client, served);
  EXPECT_EQ(client.SendAll("x", 0, 1), 0);
  char buffer[8];
  EXPECT_EQ(served.Receive(buffer, sizeof buffer, 0), 0) << "no byte arrived";
  client.Close();
  served.Close();
}

// On a datagram socket every send is one datagram, an empty one included:
// SendAll of n bytes gives exactly one datagram of n bytes.
TEST_F(BlockingSocket, SendAllOnADatagramSocketSendsOneDatagram) {
  CBlockingSocket receiver, sender;
  sockaddr_in to{};
  BoundDatagram(receiver, &to);
  ASSERT_NE(sender.Create(SOCK_DGRAM), INVALID_SOCKET);
  ASSERT_EQ(sender.Connect(Sa(&to)), 0);
  sockaddr_in senderAddress{};
  ASSERT_EQ(sender.GetSockName(Sa(&senderAddress)), 0);
  const char data[] = "abc";
  for (int length : {0, 3}) {
    SCOPED_TRACE(length);
    EXPECT_EQ(sender.SendAll(data, length, 1), length);
    char buffer[8];
    // A received datagram names its sender; a time-out leaves the address
    // alone, which tells an empty datagram from none.
    sockaddr_in from{};
    EXPECT_EQ(receiver.ReceiveFrom(buffer, sizeof buffer, Sa(&from), 1), length);
    EXPECT_EQ(from.sin_port, senderAddress.sin_port) << "a datagram arrived";
    from = sockaddr_in{};
    EXPECT_EQ(receiver.ReceiveFrom(buffer, sizeof buffer, Sa(&from), 0), 0);
    EXPECT_EQ(from.sin_port, 0) << "no second datagram";
  }
  receiver.Close();
  sender.Close();
}

TEST_F(BlockingSocket, SendAllStopsAtAFailedSend) {
  CBlockingSocket client, served;
  StreamPair(client, served);
  // The server side goes with a reset, so the client's next send fails.
  linger hard{1, 0};
  ASSERT_EQ(winsock::setsockopt(served.handle, SOL_SOCKET, SO_LINGER, &hard, sizeof hard), 0);
  served.Close();
  char buffer[8];
  client.Receive(buffer, sizeof buffer, 1);  // takes the reset
  static char data[4096];
  EXPECT_LT(client.SendAll(data, sizeof data, 1), static_cast<int>(sizeof data));
  client.Close();
}

TEST_F(BlockingSocket, AddressOfAName) {
  SOCKET_ADDRESS a = CBlockingSocket::AddressOf("127.0.0.1", 161);
  EXPECT_EQ(a.address.sin_family, AF_INET);
  EXPECT_EQ(a.address.sin_port, htons(161));
  EXPECT_EQ(a.address.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
  EXPECT_TRUE(a.text.IsEmpty());
  const unsigned char zero[8] = {};
  EXPECT_EQ(std::memcmp(a.address.sin_zero, zero, 8), 0);

  EXPECT_EQ(CBlockingSocket::AddressOf("127.0.0.1", 0x10000 + 80).address.sin_port, htons(80))
      << "the port's low 16 bits";

  SOCKET_ADDRESS none = CBlockingSocket::AddressOf("no-such-host.invalid", 161);
  EXPECT_EQ(none.address.sin_family, AF_INET);
  EXPECT_EQ(none.address.sin_addr.s_addr, INADDR_NONE_VALUE);
  EXPECT_TRUE(none.text.IsEmpty());
}

TEST_F(BlockingSocket, HostNameOfAnAddress) {
  SOCKET_ADDRESS local = CBlockingSocket::AddressOf("127.0.0.1", 0);
  const char *name = CBlockingSocket::HostNameOf(&local);
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name, "localhost");

  SOCKET_ADDRESS unnamed = CBlockingSocket::AddressOf("192.0.2.1", 0);
  EXPECT_EQ(CBlockingSocket::HostNameOf(&unnamed), nullptr);
}

}  // namespace
