// Results of the one-call requests. The bodies behind GetSetMIBs,
// GetSetMIBs2, GetSetMIBsV6 and GetSetMIBs2V6 (and the web-interface entries
// that run them) return the load's result unchanged (LoadResult, or an
// error-status), kLoadNotEncodable for a block that breaks its limits (none
// of it encodes, so nothing is sent), and these of their own.
#ifndef TARNWICK_ONECALL_ONE_CALL_RESULT_H
#define TARNWICK_ONECALL_ONE_CALL_RESULT_H

#include "snmp/load_result.h"

namespace tarnwick {

enum OneCallResult : int {
  kHostDoesNotResolve = -1,  // the IPv4 body's host text does not resolve (nothing sent); the value
                             // of kLoadNoAnswer, so the caller cannot tell the two apart
  kNoUsableAddress = 5,      // the resolver body: no address of the list passes the name and socket
                             // probes; the value of kLoadBadIpxAddress and of the error-status genErr
};

// Results of GetMyIPAddress beside the number of entries written.
enum MyAddressResult : int {
  kHostNameUnreadable = -1,    // the local host name cannot be read (Windows Sockets not started)
  kHostNameUnresolved = -2,    // the local host name does not resolve
  kAllEntriesWritten = -3,     // maxCount entries written, or none fit (maxCount or entrySize below 1)
};

}  // namespace tarnwick

#endif
