#include "webif/web_log.h"

#include <memory>

namespace tarnwick {

CKvDbgOutA *OpenWebLog() {
  std::unique_ptr<CKvDbgOutA> log(new CKvDbgOutA);
  if (log->Open("TIDE") == 0) return nullptr;
  return log.release();
}

}  // namespace tarnwick
