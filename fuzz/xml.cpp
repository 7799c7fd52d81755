// The XML data-file loader on any bytes, both as a file (plain or scrambled: the loader tells them
// apart and descrambles in memory) and as a buffer, with a walk over the tree through the getters.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzScratch.h"
#include "platform/win32/CodePage.h"
#include "support/XmlDocument.h"

namespace {

void Walk(const XmlNode& node, int depth) {
  if (depth > 64) return;
  node.GetName();
  node.GetText();
  node.GetTextA();
  node.GetDouble(1.0);
  node.GetFloat(1.0f);
  node.GetLong(7);
  node.Select(L"@name").GetText();
  int n = node.GetChildCount();
  for (int i = 0; i < n && i < 64; ++i) Walk(node.GetChild(i), depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::wstring path = Utf8ToWide(fuzz::Scratch::Folder() + "/data.xml");
  fuzz::Scratch::Write("data.xml", data, size);
  XmlDocument fromFile;
  if (fromFile.Load(path, L"/*")) Walk(fromFile, 0);
  XmlDocument fromBuffer;
  if (fromBuffer.LoadBuffer(data, size, L"/*")) {
    Walk(fromBuffer, 0);
    XmlNode copy = fromBuffer;
    copy.SelectNodes(L"//*");
    Walk(copy, 0);
  }
  return 0;
}
