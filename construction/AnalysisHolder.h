// The shape shared by the holders of the host's analysis objects: one shared reference to a raw
// host object that gives the object back (its own Release, once) when the last copy goes.
#pragma once

#include <memory>

namespace constr {

// The deleter of every holder: gives a host object back exactly once. Never called for a
// missing object (shared_ptr does not call a deleter for an empty pointer created by reset()).
template <class T>
void ReleaseHostObject(T* object) {
  if (object) object->Release();
}

// Derived is the holder class (so operator-> reaches the holder's own forwarders); T the host
// interface it holds.
template <class Derived, class T>
class AnalysisHolder {
 public:
  AnalysisHolder() = default;

  // Replaces the object; the previous one is released when its last holder lets go. A null
  // object leaves the holder empty.
  void Reset(T* object) {
    if (object) {
      object_.reset(object, &ReleaseHostObject<T>);
    } else {
      object_.reset();
    }
  }

  // The raw object, null when empty; never creates one.
  T* GetPointer() const { return object_.get(); }

  // A holder used like a pointer reaches its own operations.
  Derived* operator->() { return static_cast<Derived*>(this); }
  const Derived* operator->() const { return static_cast<const Derived*>(this); }

 protected:
  std::shared_ptr<T> object_;
};

}  // namespace constr
