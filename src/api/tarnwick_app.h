// The library's application object. It adds nothing to the class library's
// start-up and exit steps; its message map is empty.
#ifndef TARNWICK_API_TARNWICK_APP_H
#define TARNWICK_API_TARNWICK_APP_H

#include "platform/winapp.h"

namespace tarnwick {

class CTarnwickV6App : public CWinApp {
 public:
  CTarnwickV6App();
  ~CTarnwickV6App() override;
  const AFX_MSGMAP *GetMessageMap() const override;
};

extern CTarnwickV6App theApp;

}  // namespace tarnwick

#endif
