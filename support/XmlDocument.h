// An XML data file, plain or scrambled, with its selected root node.
//
// A file that begins with "<?xml" (after an optional UTF-8 byte-order mark) is plain; any other
// file is descrambled with the data-file key. Either way the bytes are parsed in memory: no
// plain copy of a scrambled file is ever written to disk. No DTD, validation or external entity
// is loaded. A file that does not parse leaves an empty document (the root selection fails).
// Running out of memory says nothing of the file: it is thrown as std::bad_alloc, never taken for
// a file that does not parse.
#pragma once

#include <memory>
#include <string>

#include "support/DataFiles.h"
#include "support/XmlNode.h"

class XmlDocument : public XmlNode {
 public:
  XmlDocument();
  // An empty wrapper, then Load(path, rootXPath); callers test IsValid.
  XmlDocument(const std::wstring& path, const wchar_t* rootXPath);

  // Drops what the document held, reads the file (descrambling it when it is not plain), parses
  // it and selects rootXPath. False when the file cannot be read or parsed or the root is missing.
  // Memory running out (for the file's bytes, their descrambled copy or the parser's tree) throws
  // std::bad_alloc, and the document is left empty.
  bool Load(const std::wstring& path, const wchar_t* rootXPath);

  // Parses XML text already in memory (the bytes of a plain file) and selects rootXPath. The
  // parser's running out of memory throws std::bad_alloc, and the document is left empty.
  bool LoadBuffer(const void* data, std::size_t size, const wchar_t* rootXPath);

  // Releases the current node and selects rootXPath ("/properties" when null) on the document;
  // true when a node was found.
  bool SelectRoot(const wchar_t* rootXPath);

  bool HasDocument() const { return doc_ != nullptr; }

  // Why the last Load or LoadBuffer found no root, as words that follow a file's name ("it is not
  // well-formed XML: ... at byte 212", "it has no textstyle element"); empty after one that did.
  const std::string& Problem() const { return problem_; }

 private:
  std::shared_ptr<pugi::xml_document> doc_;
  std::string problem_;
};
