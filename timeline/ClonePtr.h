// An owning pointer to a polymorphic object whose copies clone it through its virtual Clone()
// (a new object of the same dynamic type, owned by the caller). A class holding its parts through
// ClonePtr can default its copy operations: every copy owns an object of its own, and a field
// added later cannot be left out of a hand-written copy.
#pragma once

#include <memory>

namespace destl {

template <class T>
class ClonePtr {
 public:
  ClonePtr() noexcept = default;
  // Takes `owned` over (null allowed).
  explicit ClonePtr(T* owned) noexcept : p_(owned) {}
  ClonePtr(const ClonePtr& other) : p_(CloneOf(other)) {}
  ClonePtr(ClonePtr&&) noexcept = default;
  // The clone is made before the old object is freed, so a failing Clone leaves this one as it was.
  ClonePtr& operator=(const ClonePtr& other) {
    if (this != &other) p_.reset(CloneOf(other));
    return *this;
  }
  ClonePtr& operator=(ClonePtr&&) noexcept = default;
  ~ClonePtr() = default;

  T* get() const noexcept { return p_.get(); }
  T* operator->() const noexcept { return p_.get(); }
  T& operator*() const noexcept { return *p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }

 private:
  static T* CloneOf(const ClonePtr& other) { return other.p_ ? other.p_->Clone() : nullptr; }

  std::unique_ptr<T> p_;
};

}  // namespace destl
