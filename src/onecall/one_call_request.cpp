#include "onecall/one_call_request.h"

#include <algorithm>
#include <cstring>

namespace tarnwick {
namespace {

constexpr int kFirstRequestId = 200;  // so the call's request carries 201
constexpr int kWaitSeconds = 2;

// The types whose length is the number itself, in a block item and in a record.
bool IsNumberType(int32_t type) {
  return type == SNMP_TYPE_INTEGER || type == SNMP_TYPE_COUNTER32 || type == SNMP_TYPE_GAUGE32 ||
         type == SNMP_TYPE_TIMETICKS;
}

}  // namespace

LoadChoice LoadChoice::Plain() { return LoadChoice{nullptr, 0, "", ""}; }

LoadChoice LoadChoice::WebInterface(WebInterfaceLoad load, int reserved, const char *user,
                                    const char *password) {
  return LoadChoice{load, reserved, user, password};
}

int LoadChoice::Run(SNMP *handle) const {
  if (webLoad) return webLoad(handle, reserved, user, password);
  return ::Load(handle);
}

// A block that breaks a limit is refused whole rather than cut to fit: a
// shortened request would be answered and reported as the caller's own.
bool BlockFits(const MIB_REQUEST *request) {
  if (request->count > kMaxBlockItems) return false;
  for (unsigned i = 0; i < request->count; ++i) {
    const MIB_ITEM &item = request->items[i];
    if (::strnlen(item.oid, kOidFieldSize) == kOidFieldSize) return false;
    if (!IsNumberType(item.type) && (item.length < 0 || item.length > kValueFieldSize)) return false;
  }
  return true;
}

void OneCallRequest::QuitHandle::operator()(SNMP *handle) const { ::Quit(handle); }

OneCallRequest::OneCallRequest(MIB_REQUEST *request) : request_(request) {
  SNMP *handle = nullptr;
  ::Init2(request->writeCommunity, request->readCommunity, request->operation, request->protocol,
          kFirstRequestId, &handle);
  handle_.reset(handle);
  ::SetWaitTime(kWaitSeconds, 0, handle);
}

int OneCallRequest::Run(const LoadChoice &load) {
  FillRecords();
  ::OidMessClear(handle());
  // A rejected record leaves the items built before it; the load runs with
  // them, as the caller of a handle would see it.
  ::SetOidMess(records_.data(), static_cast<int>(records_.size()), handle());
  int result = load.Run(handle());
  if (result != 0) return result;
  if (request_->operation == SNMP_OP_GET) CopyBack();
  return 0;
}

void OneCallRequest::FillRecords() {
  records_.assign(request_->count, OID_VALUE{});
  for (unsigned i = 0; i < request_->count; ++i) {
    const MIB_ITEM &item = request_->items[i];
    OID_VALUE &record = records_[i];
    std::strcpy(record.oid, item.oid);
    record.type = item.type;
    record.length = item.length;
    if (!IsNumberType(item.type) && item.length > 0) std::memcpy(record.value, item.value, item.length);
  }
}

void OneCallRequest::CopyBack() {
  for (unsigned i = 0; i < request_->count; ++i) {
    OID_VALUE &record = records_[i];
    // From a rejected record on the handle has no item: those block items
    // keep what the caller put in, as no answer reached them.
    if (::GetValueEx(static_cast<int>(i), &record, handle()) != 0) break;
    MIB_ITEM &item = request_->items[i];
    if (item.type == SNMP_TYPE_INTEGER) {
      item.length = record.length;
    } else if (IsNumberType(record.type)) {
      item.value[0] = '\0';
      item.length = record.length;
    } else {
      // The block's value buffer holds 256 bytes: a request value of 256
      // bytes that comes back unconverted keeps its first 255 and the NUL.
      int n = std::clamp(record.length, 0, kValueFieldSize - 1);
      std::memcpy(item.value, record.value, n);
      item.value[n] = '\0';
      item.length = n;
    }
  }
}

}  // namespace tarnwick
