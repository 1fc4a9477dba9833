// Results of the loads of a request handle (Load, LoadEx, QuickLoad and the
// exchange behind them). Beside these a load returns the answer's SNMP
// error-status, 1 to 5, when it is not 0.
#ifndef TARNWICK_SNMP_LOAD_RESULT_H
#define TARNWICK_SNMP_LOAD_RESULT_H

namespace tarnwick {

enum LoadResult : int {
  kLoadOk = 0,
  kLoadNoAnswer = -1,        // no socket (or the IPX socket would not bind), or no answer within the wait
  kLoadNotEncodable = -2,    // the request does not encode; QuickLoad: the handle holds no request
  kLoadNotDecodable = -3,    // the answer does not decode
  kLoadAnswerTooLong = -10,  // an OCTET STRING answer longer than the item's request capacity
  kLoadTypeMismatch = -11,   // a set's answer type differs from the request's
  kLoadBadIpxAddress = 5,    // the handle's IPX address text does not read (nothing sent)
};

// Results of a discovery (BroadCastLoad, BroadCastLoadBind).
enum DiscoveryResult : int {
  kDiscoveryFailed = 0,  // the socket could not be set up, or the request not encoded: nothing sent
  kDiscoveryRan = 1,     // the request went out and the whole time-out was waited
};

// Results of GetBroadCastValue.
enum DiscoveryRecordResult : int {
  kRecordWritten = 0,
  kNoSuchRecord = 1,     // the index names no record
  kOutputTooShort = 2,   // the caller's array is shorter than the record's values
};

}  // namespace tarnwick

#endif
