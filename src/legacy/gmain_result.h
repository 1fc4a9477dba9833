// Results of the gmain family: the three reads (gmain, gmain2,
// gmain2_timeout) and the exchange behind them, and SetIP2. Beside these a
// read returns the answer's SNMP error-status when it is not 0, and the
// IPv6-aware road the resolver's Windows Sockets code when the look-up fails.
#ifndef TARNWICK_LEGACY_GMAIN_RESULT_H
#define TARNWICK_LEGACY_GMAIN_RESULT_H

namespace tarnwick {

enum GmainResult : int {
  kGmainOk = 0,      // the answer is in the message block (a read: and copied into the results)
  kGmainFailed = 5,  // any local failure: no usable address, not encodable, no answer within the
                     // wait, not decodable, gmain's type check, an octet answer over the caller's
                     // capacity, or memory ran out; the same value as the error-status genErr
};

enum SetTargetResult : int {
  kTargetNotResolved = 0,  // the target holds the cut text; a gmain on the IPv4 road then fails
  kTargetResolved = 1,     // the target holds the dotted text of the first address
};

}  // namespace tarnwick

#endif
