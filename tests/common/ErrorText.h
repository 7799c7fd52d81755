// The description of the error information the last call left on this thread, for tests that
// check what a failing call says.
#pragma once

#include <string>
#include <string_view>

#include "platform/com/ErrorInfo.h"
#include "platform/win32/CodePage.h"

namespace testtext {

// The description, taken off the thread; empty when there is none.
inline std::string TakeErrorText() {
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.GetAddressOf()) != S_OK || !info) return "";
  BSTR description = nullptr;
  if (FAILED(info->GetDescription(&description)) || !description) return "";
  const std::string text = WideToUtf8Lossy(std::wstring_view(description, SysStringLen(description)));
  SysFreeString(description);
  return text;
}

}  // namespace testtext
