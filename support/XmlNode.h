// One node of an XML data file (an element, an attribute, a text or a comment) with typed getters
// that never fail: an empty wrapper answers every question with the caller's default.
//
// The tree is read as the data files expect: text that is only white space between elements is
// not a node; comments are nodes named "#comment" (text nodes "#text"); an attribute is reached
// with Select("@name"). A node keeps its document alive, so a node may outlive the XmlDocument
// that loaded it. Copies share the child list that was loaded or selected before the copy.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

class XmlNode {
 public:
  XmlNode();
  XmlNode(std::shared_ptr<pugi::xml_document> document, pugi::xpath_node node);
  XmlNode(const XmlNode&);
  XmlNode(XmlNode&&) noexcept;
  XmlNode& operator=(const XmlNode&);
  XmlNode& operator=(XmlNode&&) noexcept;
  ~XmlNode();

  bool IsValid() const;
  // True for an empty wrapper or a comment.
  bool IsNullOrComment() const;
  // The node's name: the tag of an element, the name of an attribute, "#comment", "#text",
  // "#cdata-section", "#document"; empty for an empty wrapper.
  std::wstring GetName() const;

  // The first node the XPath expression selects from this node; an empty wrapper for an empty
  // node, a malformed expression or no match. The narrow form takes UTF-8.
  XmlNode Select(const wchar_t* xpath) const;
  XmlNode Select(const char* xpath) const;

  // Replaces the child list by the nodes the expression selects (in document order), so that
  // GetChildCount and GetChild walk them; a malformed expression selects nothing. Does nothing
  // on an empty wrapper.
  XmlNode& SelectNodes(const wchar_t* xpath);

  // The list (all child nodes of every kind, loaded on first use, or the last selection).
  int GetChildCount() const;
  XmlNode GetChild(int index) const;  // empty wrapper for an index out of range

  // The node's text: for an element the concatenated text below it, trimmed; for an attribute
  // its value; for a comment or text node its content, trimmed. The default (empty for null)
  // for an empty wrapper.
  std::wstring GetText(const wchar_t* defaultValue = nullptr) const;
  // The text as UTF-8 (the multibyte code page of this system), sized by its bytes. The narrow
  // default is returned as it is; the wide default is converted and cut to at most 255 bytes.
  std::string GetTextA(const char* defaultValue = nullptr) const;
  std::string GetTextA(const wchar_t* defaultValue) const;

  // The text read as a number. Parsing never depends on the process locale ("1.5" is 1.5 under
  // any LC_NUMERIC). The default is given only for an empty wrapper: an empty or non-numeric
  // text reads as 0.
  double GetDouble(double defaultValue) const;
  float GetFloat(float defaultValue) const;
  // Decimal with the C library's rules (leading blanks and sign, stops at the first non-digit,
  // saturating at the int range); a text that begins with "#" is hexadecimal after the "#"
  // (0 when no digits follow; "#FF336699" gives the int with those 32 bits).
  int GetLong(int defaultValue) const;
  int GetInt(int defaultValue) const { return GetLong(defaultValue); }

  // Direct access for code that needs more than the getters.
  const pugi::xpath_node& Node() const { return node_; }

 protected:
  void Reset();
  void Assign(std::shared_ptr<pugi::xml_document> document, pugi::xpath_node node);

 private:
  using NodeList = std::vector<pugi::xpath_node>;
  const NodeList* List() const;

  std::shared_ptr<pugi::xml_document> document_;  // keeps the tree alive
  pugi::xpath_node node_;
  mutable std::shared_ptr<NodeList> list_;
};
