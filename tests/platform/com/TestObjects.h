// Small COM objects for the tests of this folder: two interfaces, one derived from another, and an
// object that counts how many instances are alive.
#pragma once

#include <atomic>

#include "platform/com/Com.h"

struct IFoo : IUnknown {
  static constexpr IID iid = MakeGuid("{6A1F0C10-0000-4000-8000-000000000001}");
  virtual int Foo() = 0;
};

struct IFooEx : IFoo {
  static constexpr IID iid = MakeGuid("{6A1F0C10-0000-4000-8000-000000000002}");
  using Base = IFoo;
  virtual int FooEx() = 0;
};

struct IBar : IUnknown {
  static constexpr IID iid = MakeGuid("{6A1F0C10-0000-4000-8000-000000000003}");
  virtual int Bar() = 0;
};

struct INeverImplemented : IUnknown {
  static constexpr IID iid = MakeGuid("{6A1F0C10-0000-4000-8000-0000000000FF}");
};

class Thing : public ComObject<Thing, IFooEx, IBar> {
 public:
  static inline std::atomic<int> alive{0};
  Thing() { ++alive; }
  ~Thing() override { --alive; }
  int Foo() override { return 1; }
  int FooEx() override { return 2; }
  int Bar() override { return 3; }
};
