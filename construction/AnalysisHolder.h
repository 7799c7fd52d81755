// The shape shared by the holders of the host's analysis objects: one shared reference to a raw
// host object that gives the object back (its own Release, once) when the last copy goes. The
// holders of objects the host's factory makes also create their object on first use.
#pragma once

#include <memory>

#include "interfaces/vxhost.h"

namespace constr {

// The process-wide factory of the host's analysis objects, null when none is set
// (construction/InterfaceFactory.h sets it).
IVXInterfaceObjectFactory* GetInterfaceFactory();

// The deleter of every holder: gives a host object back exactly once. Never called for a
// missing object (shared_ptr does not call a deleter for an empty pointer created by reset()).
template <class T>
void ReleaseHostObject(T* object) {
  if (object) object->Release();
}

// T is the host interface held.
template <class T>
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

 protected:
  std::shared_ptr<T> object_;
};

// A holder whose object the host's factory makes with its operation Make.
template <class T, T* (IVXInterfaceObjectFactory::*Make)()>
class FactoryHolder : public AnalysisHolder<T> {
 public:
  // The object, created through the host's factory when the holder is empty (null when there
  // is no factory).
  T* Get() {
    if (!this->object_) Create();
    return this->object_.get();
  }
  // Resets the holder to a new object from the factory; without a factory it stays as it is.
  void Create() {
    if (IVXInterfaceObjectFactory* factory = GetInterfaceFactory()) this->Reset((factory->*Make)());
  }
};

}  // namespace constr
