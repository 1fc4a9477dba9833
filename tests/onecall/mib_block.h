// A MIB_REQUEST block for the one-call tests, with storage for its texts and
// value buffers. Every value buffer is exactly the 256 bytes a get needs,
// followed by guard bytes, and starts filled with a pattern after the item's
// value, so a test sees any byte the library writes and any write past the
// buffer.
#ifndef TARNWICK_TESTS_ONECALL_MIB_BLOCK_H
#define TARNWICK_TESTS_ONECALL_MIB_BLOCK_H

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tarnwick.h"

namespace tarnwick::test {

struct BlockItem {
  std::string oid;
  int type;
  int length;          // for types 2 and 65 the number; else the byte count, -1 for value.size()
  std::string value;   // the value bytes (not read for types 2 and 65)
};

class MibBlock {
 public:
  static constexpr char kFill = 'Z';
  static constexpr size_t kGuard = 16;

  MibBlock(int operation, const std::string &host, const std::vector<BlockItem> &items,
           const std::string &readCommunity = "public", const std::string &writeCommunity = "private")
      : host_(host), read_(readCommunity), write_(writeCommunity) {
    std::memset(&request_, 0, sizeof request_);
    request_.readCommunity = read_.c_str();
    request_.writeCommunity = write_.c_str();
    request_.operation = operation;
    request_.host = host_.c_str();
    request_.protocol = SNMP_PROTOCOL_IP;
    request_.count = static_cast<uint32_t>(items.size());
    oids_.reserve(items.size());
    for (size_t i = 0; i < items.size() && i < 25; ++i) {
      const BlockItem &item = items[i];
      oids_.push_back(item.oid);
      auto buffer = std::make_unique<Buffer>();
      std::memset(buffer.get(), kFill, sizeof(Buffer));
      std::memcpy(buffer->value, item.value.data(), std::min<size_t>(item.value.size(), sizeof buffer->value));
      MIB_ITEM &slot = request_.items[i];
      slot.oid = oids_.back().c_str();
      slot.type = item.type;
      bool number = item.type == SNMP_TYPE_INTEGER || item.type == SNMP_TYPE_COUNTER32;
      slot.length = (number || item.length != -1) ? item.length : static_cast<int>(item.value.size());
      slot.value = buffer->value;
      buffers_.push_back(std::move(buffer));
    }
    original_ = Snapshot();
  }
  MibBlock(const MibBlock &) = delete;
  MibBlock &operator=(const MibBlock &) = delete;

  MIB_REQUEST *request() { return &request_; }
  const MIB_ITEM &item(size_t i) const { return request_.items[i]; }
  int length(size_t i) const { return request_.items[i].length; }
  // The value up to its first NUL.
  std::string text(size_t i) const {
    return std::string(request_.items[i].value, ::strnlen(request_.items[i].value, 256));
  }

  // True while the value buffer and the length of item i hold what the test
  // put there.
  bool Untouched(size_t i) const {
    return request_.items[i].length == original_[i].length &&
           std::memcmp(buffers_[i].get(), &original_[i].buffer, sizeof(Buffer)) == 0;
  }
  // True while nothing was written past the 256 bytes of item i's buffer.
  bool GuardIntact(size_t i) const {
    for (char c : buffers_[i]->guard)
      if (c != kFill) return false;
    return true;
  }

 private:
  struct Buffer {
    char value[256];
    char guard[kGuard];
  };
  struct Saved {
    int length;
    Buffer buffer;
  };
  std::vector<Saved> Snapshot() const {
    std::vector<Saved> saved(buffers_.size());
    for (size_t i = 0; i < buffers_.size(); ++i) {
      saved[i].length = request_.items[i].length;
      std::memcpy(&saved[i].buffer, buffers_[i].get(), sizeof(Buffer));
    }
    return saved;
  }

  std::string host_, read_, write_;
  MIB_REQUEST request_;
  std::vector<std::string> oids_;
  std::vector<std::unique_ptr<Buffer>> buffers_;
  std::vector<Saved> original_;
};

}  // namespace tarnwick::test

#endif
