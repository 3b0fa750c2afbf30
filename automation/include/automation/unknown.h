// The interfaces that cross a module boundary: plain abstract classes with reference counts.
// No exception crosses them; every call returns a result code. An object handed across is
// released through the interface that gave it (Release), never deleted by the other module.
#pragma once
#include <cstdint>
#include <utility>

#include "automation/guid.h"
#include "automation/result.h"

namespace ktw::automation {

class Unknown {
 public:
  virtual HRESULT QueryInterface(const Guid& iid, void** out) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  ~Unknown() = default;  // through Release only
};

class ClassFactory : public Unknown {
 public:
  // outer must be null (no aggregation); *out gets an object holding one reference.
  virtual HRESULT CreateInstance(Unknown* outer, const Guid& iid, void** out) = 0;
  virtual HRESULT LockServer(bool lock) = 0;

 protected:
  ~ClassFactory() = default;
};

// Holds one reference to an interface and releases it at the end of its scope.
template <class T>
class Ref {
 public:
  Ref() = default;
  // Takes over a reference the caller already holds.
  static Ref Adopt(T* p) {
    Ref r;
    r.p_ = p;
    return r;
  }
  Ref(const Ref& o) : p_(o.p_) {
    if (p_) p_->AddRef();
  }
  Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  Ref& operator=(Ref o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~Ref() { reset(); }
  void reset() {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For an out parameter: releases what is held and offers the slot.
  void** put() {
    reset();
    return reinterpret_cast<void**>(&p_);
  }

 private:
  T* p_ = nullptr;
};

}  // namespace ktw::automation
