// The one interface of the test module's two classes.
#pragma once

#include "platform/com/Com.h"

struct ITestThing : IUnknown {
  static constexpr IID iid = MakeGuid("{5D1C3A0E-7B7E-4C55-9A51-2C1E0F6B9D01}");
  using Base = IUnknown;
  // 1 for the module's style-class stand-in, 2 for its text-class stand-in.
  virtual HRESULT GetKind(LONG* kind) = 0;

 protected:
  ~ITestThing() = default;
};
