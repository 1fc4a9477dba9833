// Results of the BER codec (OIDEncode, OIDDecode) and of each reader and
// writer behind it.
#ifndef TARNWICK_SNMP_CODEC_RESULT_H
#define TARNWICK_SNMP_CODEC_RESULT_H

namespace tarnwick {

enum CodecResult : int {
  kCodecOk = 0,      // encoded or decoded; cursors moved past what was done
  kCodecFailed = 5,  // the bytes do not form what was asked for, or it does
                     // not fit: nothing written, cursors left in place
};

}  // namespace tarnwick

#endif
