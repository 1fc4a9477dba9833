#include "platform/module_state.h"

namespace tarnwick {
namespace {
AFX_MODULE_STATE g_hostState{"host process"};
AFX_MODULE_STATE g_libraryState{"tarnwick"};
thread_local AFX_MODULE_STATE *t_current = &g_hostState;
}  // namespace

AFX_MODULE_STATE *AfxGetStaticModuleState() { return &g_libraryState; }
AFX_MODULE_STATE *AfxGetModuleState() { return t_current; }

AFX_MAINTAIN_STATE::AFX_MAINTAIN_STATE(AFX_MODULE_STATE *state) : saved_(t_current) { t_current = state; }
AFX_MAINTAIN_STATE::~AFX_MAINTAIN_STATE() { t_current = saved_; }

}  // namespace tarnwick
