// The class library's root class and its run-time class records: each class
// that carries run-time class information has one static record naming the
// class, its size, its schema, its creation function (null when the class
// cannot be created by name) and its base class's record.
#ifndef TARNWICK_PLATFORM_COBJECT_H
#define TARNWICK_PLATFORM_COBJECT_H

namespace tarnwick {

class CObject;
class CArchive;  // the class library's serialisation stream; nothing here serialises

struct CRuntimeClass {
  const char *m_lpszClassName;
  int m_nObjectSize;
  unsigned m_wSchema;  // 0xFFFF: the class is not serialised
  CObject *(*m_pfnCreateObject)();
  const CRuntimeClass *m_pBaseClass;

  // A new object of the class, or null when it has no creation function.
  CObject *CreateObject() const;
  // True when this class is base or derives from it.
  bool IsDerivedFrom(const CRuntimeClass *base) const;
};

class CObject {
 public:
  virtual const CRuntimeClass *GetRuntimeClass() const;
  virtual ~CObject();
  virtual void Serialize(CArchive &archive);

  bool IsKindOf(const CRuntimeClass *cls) const;

  static const CRuntimeClass classCObject;

 protected:
  CObject() = default;
  CObject(const CObject &) = default;
  CObject &operator=(const CObject &) = default;
};

}  // namespace tarnwick

#define RUNTIME_CLASS(name) (&name::class##name)

#endif
