#include "platform/winapp.h"

namespace tarnwick {
namespace {
CWinApp *g_app = nullptr;
const AFX_MSGMAP_ENTRY kEmptyEntries[] = {{0}};
const AFX_MSGMAP kBaseMap = {nullptr, kEmptyEntries};
}  // namespace

CWinApp::CWinApp(const char *appName) : appName_(appName) { g_app = this; }
CWinApp::~CWinApp() {
  if (g_app == this) g_app = nullptr;
}
bool CWinApp::InitInstance() { return true; }
int CWinApp::ExitInstance() { return 0; }
const AFX_MSGMAP *CWinApp::GetThisMessageMap() { return &kBaseMap; }
const AFX_MSGMAP *CWinApp::GetMessageMap() const { return GetThisMessageMap(); }
CWinApp *CWinApp::current() { return g_app; }

}  // namespace tarnwick
