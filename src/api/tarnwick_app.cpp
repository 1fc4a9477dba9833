#include "api/tarnwick_app.h"

#include "platform/load_order.h"

namespace tarnwick {
namespace {
const AFX_MSGMAP_ENTRY kMessageEntries[] = {{0}};
const AFX_MSGMAP kMessageMap = {&CWinApp::GetThisMessageMap, kMessageEntries};
}  // namespace

CTarnwickV6App::CTarnwickV6App() : CWinApp(nullptr) {}
CTarnwickV6App::~CTarnwickV6App() = default;
const AFX_MSGMAP *CTarnwickV6App::GetMessageMap() const { return &kMessageMap; }

TW_PROCESS_OBJECT(TW_LOAD_ORDER_APP) CTarnwickV6App theApp;

namespace {
// The class library's DLL entry: built after every process-wide object, it
// runs the application's start-up step; destroyed first at unload, it runs
// the exit step while the other objects still exist.
struct DllEntry {
  DllEntry() { theApp.InitInstance(); }
  ~DllEntry() { theApp.ExitInstance(); }
};
TW_PROCESS_OBJECT(TW_LOAD_ORDER_DLL_ENTRY) DllEntry dllEntry;
}  // namespace

}  // namespace tarnwick
