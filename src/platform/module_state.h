// The class library's module state and the guard that every export opens
// before anything else: this library's state is current for the call and the
// caller's is restored on every exit path. Guards nest.
#ifndef TARNWICK_PLATFORM_MODULE_STATE_H
#define TARNWICK_PLATFORM_MODULE_STATE_H

namespace tarnwick {

struct AFX_MODULE_STATE {
  const char *moduleName;
};

// This library's module state.
AFX_MODULE_STATE *AfxGetStaticModuleState();
// The state current on the calling thread (the host process's outside any
// guarded call).
AFX_MODULE_STATE *AfxGetModuleState();

class AFX_MAINTAIN_STATE {
 public:
  explicit AFX_MAINTAIN_STATE(AFX_MODULE_STATE *state);
  ~AFX_MAINTAIN_STATE();
  AFX_MAINTAIN_STATE(const AFX_MAINTAIN_STATE &) = delete;
  AFX_MAINTAIN_STATE &operator=(const AFX_MAINTAIN_STATE &) = delete;

 private:
  AFX_MODULE_STATE *saved_;
};

}  // namespace tarnwick

#define AFX_MANAGE_STATE(state) ::tarnwick::AFX_MAINTAIN_STATE tw_manage_state_(state)

#endif
