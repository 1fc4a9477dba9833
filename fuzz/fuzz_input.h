// The datagram a receive would hand the decoders: at most 1500 bytes, in an
// allocation of exactly its length so that any read past it is caught.
#ifndef TARNWICK_FUZZ_FUZZ_INPUT_H
#define TARNWICK_FUZZ_FUZZ_INPUT_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "snmp/snmp.h"

class FuzzDatagram {
 public:
  FuzzDatagram(const uint8_t *data, size_t size)
      : size_(size > static_cast<size_t>(tarnwick::kMaxDatagram) ? tarnwick::kMaxDatagram : size),
        bytes_(new unsigned char[size_ ? size_ : 1]) {
    if (size_) std::memcpy(bytes_.get(), data, size_);
  }
  // The input as the varbind list of an otherwise well-formed answer, so that
  // short runs without a corpus still reach the varbind decoding.
  static FuzzDatagram AsVarbinds(const uint8_t *data, size_t size) {
    static const unsigned char kHeader[] = {0x30, 0x82, 0, 0, 0x02, 0x01, 0x00, 0x04, 0x06, 'p', 'u', 'b', 'l', 'i', 'c',
                                            0xA2, 0x82, 0, 0, 0x02, 0x01, 0x07, 0x02, 0x01, 0x00, 0x02, 0x01, 0x00,
                                            0x30, 0x82, 0, 0};
    const size_t room = tarnwick::kMaxDatagram - sizeof kHeader;
    const size_t n = size < room ? size : room;
    unsigned char whole[tarnwick::kMaxDatagram];
    std::memcpy(whole, kHeader, sizeof kHeader);
    if (n) std::memcpy(whole + sizeof kHeader, data, n);
    const size_t total = sizeof kHeader + n;
    const size_t lengths[] = {total - 4, total - 19, n};  // message, PDU, list
    const size_t at[] = {2, 17, 30};
    for (int i = 0; i < 3; ++i) {
      whole[at[i]] = static_cast<unsigned char>(lengths[i] >> 8);
      whole[at[i] + 1] = static_cast<unsigned char>(lengths[i]);
    }
    return FuzzDatagram(whole, total);
  }

  const unsigned char *data() const { return bytes_.get(); }
  uint16_t length() const { return static_cast<uint16_t>(size_); }

 private:
  size_t size_;
  std::unique_ptr<unsigned char[]> bytes_;
};

// Stops the run when a decoder breaks its contract.
inline void Require(bool condition) {
  if (!condition) __builtin_trap();
}

#endif
