// OneCallRequest: what one GetSetMIBs call owns from its start to its end:
// one start of Windows Sockets, a request handle made for the call and the
// caller records that carry the block's items to the handle and back. Its
// destructor releases all of it, so every way out of a call (a result code
// or an out-of-memory exception) leaves no handle, no records and no extra
// Windows Sockets start behind.
#ifndef TARNWICK_ONECALL_ONE_CALL_REQUEST_H
#define TARNWICK_ONECALL_ONE_CALL_REQUEST_H

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/sockets.h"
#include "tarnwick.h"

namespace tarnwick {

// The web-interface load a caller of the bodies may supply, shaped as
// LoadSnmpOrHttps: (handle, an integer it does not read, user, password).
using WebInterfaceLoad = int (*)(SNMP *handle, int reserved, const char *user, const char *password);

// Which load a one-call body runs: the plain Load, or a web-interface load
// with the three values handed through to it unchanged.
struct LoadChoice {
  WebInterfaceLoad webLoad;  // null: the plain Load
  int reserved;
  const char *user;
  const char *password;

  static LoadChoice Plain();
  static LoadChoice WebInterface(WebInterfaceLoad load, int reserved, const char *user, const char *password);
  // The load's result: 0, or a code of the same kind as Load's.
  int Run(SNMP *handle) const;
};

// The most items a block holds, and the sizes of the record fields that
// carry an item's OID text and value bytes.
constexpr unsigned kMaxBlockItems = 25;
constexpr size_t kOidFieldSize = sizeof(OID_VALUE::oid);
constexpr int kValueFieldSize = static_cast<int>(sizeof(OID_VALUE::value));

// True when the block respects its limits: count at most 25, each OID text
// ending within the 512 bytes of a record's oid field, and for every type
// but the number types (2, 65, 66, 67) a length from 0 to 256. Reads nothing
// past those bounds.
bool BlockFits(const MIB_REQUEST *request);

class OneCallRequest {
 public:
  // Starts Windows Sockets, creates the handle from the block's communities,
  // operation and protocol with first request-id 200, and sets a wait of
  // two seconds. The block must fit (BlockFits).
  explicit OneCallRequest(MIB_REQUEST *request);
  OneCallRequest(const OneCallRequest &) = delete;
  OneCallRequest &operator=(const OneCallRequest &) = delete;

  SNMP *handle() const { return handle_.get(); }

  // Gives the handle one item per block item, runs the load and, for a get
  // that loaded with 0, copies each answer back into the block. The load's
  // result; 0 once the answers are back.
  int Run(const LoadChoice &load);

 private:
  void FillRecords();
  void CopyBack();

  struct QuitHandle {
    void operator()(SNMP *handle) const;
  };

  // Declared in this order so that the handle goes before Windows Sockets
  // stops, also when creating the handle throws.
  MIB_REQUEST *request_;
  WinsockScope winsock_;
  std::unique_ptr<SNMP, QuitHandle> handle_;
  std::vector<OID_VALUE> records_;
};

}  // namespace tarnwick

#endif
