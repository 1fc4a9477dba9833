#include "api/tarnwick_app.h"

#include <cstdlib>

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

// The class library's DLL entry: after every process-wide object is built it
// runs the application's start-up step; at unload its exit step, before the
// objects are destroyed. A destructor function would run only after the
// objects' destructors (they run from the exit handlers, destructor
// functions later), so the exit step is registered as an exit handler here,
// after every process-wide object registered its destructor, and so runs
// before all of them, at exit as at dlclose.
static void DllProcessDetach() { theApp.ExitInstance(); }
__attribute__((constructor(TW_LOAD_ORDER_DLL_ENTRY))) static void DllProcessAttach() {
  theApp.InitInstance();
  std::atexit(DllProcessDetach);
}

}  // namespace tarnwick
