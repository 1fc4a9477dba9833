// The class library's application object of a regular DLL: the start-up and
// exit steps the module runs at load and unload, and the message map.
#ifndef TARNWICK_PLATFORM_WINAPP_H
#define TARNWICK_PLATFORM_WINAPP_H

namespace tarnwick {

struct AFX_MSGMAP_ENTRY {
  unsigned message;  // 0 is the end marker
};

struct AFX_MSGMAP {
  const AFX_MSGMAP *(*pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY *lpEntries;
};

class CWinApp {
 public:
  explicit CWinApp(const char *appName = nullptr);
  virtual ~CWinApp();
  CWinApp(const CWinApp &) = delete;
  CWinApp &operator=(const CWinApp &) = delete;

  virtual bool InitInstance();
  virtual int ExitInstance();
  virtual const AFX_MSGMAP *GetMessageMap() const;
  static const AFX_MSGMAP *GetThisMessageMap();

  const char *appName() const { return appName_; }
  // The one application object of the module, or null before it is built.
  static CWinApp *current();

 private:
  const char *appName_;
};

}  // namespace tarnwick

#endif
