#include "support/XmlDocument.h"

#include <cctype>
#include <cstring>
#include <exception>
#include <new>
#include <string>

namespace {

// Comments and processing instructions are nodes, as the data files' readers expect; text that
// is only white space is not. Without parse_doctype a DOCTYPE is skipped whole: no DTD, internal
// subset or external entity is ever read, and only the predefined entities and character
// references are expanded.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_comments | pugi::parse_pi | pugi::parse_declaration;

}  // namespace

XmlDocument::XmlDocument() = default;

XmlDocument::XmlDocument(const std::wstring& path, const wchar_t* rootXPath) { Load(path, rootXPath); }

bool XmlDocument::Load(const std::wstring& path, const wchar_t* rootXPath) {
  Reset();
  doc_ = std::make_shared<pugi::xml_document>();
  problem_.clear();

  const int plain = IsPlainXmlFile(path.c_str());
  if (plain < 0) {
    problem_ = "it cannot be opened";
    return false;
  }
  int size = 0;
  std::unique_ptr<char[]> bytes;
  if (plain == 1) {
    bytes = ReadWholeFile(path.c_str(), &size);
  } else {
    int keyLength = 0;
    const char* key = GetDataFileKey(&keyLength);
    bytes = ReadDescrambledFile(path.c_str(), &size, key, keyLength);
  }
  if (!bytes) {
    problem_ = "it is empty or cannot be read";
    return false;
  }
  // The plain text of a scrambled file lives only in memory, and not longer than needed, however
  // the parsing ends.
  struct Wipe {
    ~Wipe() {
      if (plain == 0) explicit_bzero(bytes, length);
    }
    int plain;
    char* bytes;
    std::size_t length;
  } wipe{plain, bytes.get(), static_cast<std::size_t>(size)};
  const bool ok = LoadBuffer(bytes.get(), static_cast<std::size_t>(size), rootXPath);
  // A scrambled file that does not parse was read with another key than its own, or is damaged.
  const std::string notXml = "it is not well-formed XML";
  if (plain == 0 && problem_.starts_with(notXml)) problem_.insert(notXml.size(), " once descrambled");
  return ok;
}

bool XmlDocument::LoadBuffer(const void* data, std::size_t size, const wchar_t* rootXPath) {
  Reset();
  doc_ = std::make_shared<pugi::xml_document>();
  problem_.clear();
  const pugi::xml_parse_result result = doc_->load_buffer(data, size, kParseOptions, pugi::encoding_auto);
  // The parser allocates with malloc and reports a refusal as a status of its own: that is the
  // machine's state at the moment, not a fault of the file.
  if (result.status == pugi::status_out_of_memory) {
    doc_->reset();
    throw std::bad_alloc();
  }
  // A file that does not parse leaves no partial tree: the document is empty and the root
  // selection below finds nothing.
  if (!result) {
    doc_->reset();
    std::string description = result.description();
    if (!description.empty())
      description[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(description[0])));
    problem_ = "it is not well-formed XML: " + description + " at byte " + std::to_string(result.offset);
    return SelectRoot(rootXPath);
  }
  const bool found = SelectRoot(rootXPath);
  if (!found) problem_ = "it has no " + NarrowString(rootXPath != nullptr ? rootXPath : L"/properties") + " element";
  return found;
}

bool XmlDocument::SelectRoot(const wchar_t* rootXPath) {
  if (!doc_) return false;
  Reset();
  const XmlNode document(doc_, pugi::xpath_node(*doc_));
  const XmlNode root = document.Select(rootXPath != nullptr ? rootXPath : L"/properties");
  if (!root.IsValid()) return false;
  Assign(doc_, root.Node());
  return true;
}
