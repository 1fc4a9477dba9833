// CBlockingSocket: one IPv4 socket whose sends and receives first wait, up
// to whole seconds, for the socket to become writable or readable. The gmain
// family's IPv4 road uses it for one datagram request and its answer; the
// stream operations and the two look-ups serve callers of the class alone.
//
// The class keeps no error state, never retries and raises nothing: each
// operation hands back the platform's own result, except where noted. The
// destructor leaves the socket open: whoever made it closes it (Close or
// CloseNow) before the object goes.
#ifndef TARNWICK_NET_BLOCKING_SOCKET_H
#define TARNWICK_NET_BLOCKING_SOCKET_H

#include "platform/cobject.h"
#include "platform/cstring.h"
#include "platform/sockets.h"

namespace tarnwick {

// An IPv4 address record: the 16-byte socket address (family, port and
// address in network byte order, 8 zero bytes) and a text that every writer
// leaves empty.
struct SOCKET_ADDRESS {
  sockaddr_in address;
  CString text;
};

class CBlockingSocket : public CObject {
 public:
  CBlockingSocket() = default;
  const CRuntimeClass *GetRuntimeClass() const override;
  ~CBlockingSocket() override;

  static const CRuntimeClass classCBlockingSocket;

  // handle := a new IPv4 socket of the type, protocol 0; returns it, or
  // INVALID_SOCKET (then also in handle) when none could be made.
  SOCKET Create(int type);
  // Closes the socket when there is one; a second Close does nothing.
  void Close();
  // Closes handle whatever it holds (0 included), then handle := 0.
  void CloseNow();

  int Bind(const sockaddr *address);
  int Listen();  // backlog 5
  // The accepted socket goes into peer.handle (INVALID_SOCKET on failure)
  // and its address into *peerAddress: 1 accepted, 0 not.
  int Accept(CBlockingSocket &peer, sockaddr *peerAddress);
  int Connect(const sockaddr *address);
  int GetPeerName(sockaddr *address);
  int GetSockName(sockaddr *address);

  // Bytes sent, or -1 for a time-out or a failed send.
  int SendTo(const void *data, int length, const sockaddr *to, int seconds);
  // Bytes received, 0 on time-out (nothing read), or SOCKET_ERROR (a
  // datagram longer than size among the failures).
  int ReceiveFrom(void *buffer, int size, sockaddr *from, int seconds);
  // As SendTo and ReceiveFrom on the connected socket.
  int Send(const void *data, int length, int seconds);
  int Receive(void *buffer, int size, int seconds);
  // Sends until all length bytes are gone; length 0 makes one send of 0
  // bytes. Returns the bytes sent, which is less than length when a send
  // failed or timed out and ended it there.
  int SendAll(const void *data, int length, int seconds);

  // The host name of the record's address, or null. The text belongs to
  // the calling thread's host entry until its next host look-up.
  static const char *HostNameOf(const SOCKET_ADDRESS *address);
  // The record for the first address of the name and the port. A name
  // that gives no address yields 255.255.255.255 (see the definition).
  static SOCKET_ADDRESS AddressOf(const char *hostName, int port);

  SOCKET handle = 0;  // 0: no socket

 private:
  // select on handle alone: 0 on time-out, else select's result (its
  // failure included, so that the send or receive itself reports it).
  int Wait(bool forWriting, int seconds) const;
};

}  // namespace tarnwick

#endif
