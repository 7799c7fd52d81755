/*
 * Joins the given lines into one printable text and leaves it as the calling thread's COM error
 * object.
 */
#include "framework/ErrorText.h"

#include "platform/com/ComPtr.h"
#include "platform/com/ErrorInfo.h"
#include "platform/win32/CodePage.h"

void LeaveErrorText(const std::vector<std::string>& lines, const std::wstring& source, REFIID iid) {
  std::string text;
  // The separator goes only after text already gathered, so lines that print as empty at the start
  // add no leading newline.
  for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + PrintableText(line);
  if (text.empty()) return;
  ComPtr<ICreateErrorInfo> created;
  if (FAILED(CreateErrorInfo(created.GetAddressOf())) || !created) return;
  std::wstring description = Utf8ToWideLossy(text);
  created->SetDescription(description.data());
  std::wstring sourceText = source;
  created->SetSource(sourceText.data());
  created->SetGUID(iid);
  ComPtr<IErrorInfo> info;
  if (SUCCEEDED(created->QueryInterface(info.GetAddressOf())) && info) SetErrorInfo(0, info.Get());
}
