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

  // False only for an empty wrapper.
  bool IsValid() const;
  // True for an empty wrapper or a comment.
  bool IsNullOrComment() const;
  // The node's name: the tag of an element, the name of an attribute, "#comment", "#text",
  // "#cdata-section", "#document", "xml" for the declaration; empty for an empty wrapper.
  std::wstring GetName() const;

  // The first node the XPath expression selects from this node, in document order. An empty
  // wrapper for an empty node, a null or malformed expression, or no match. Memory running out
  // throws std::bad_alloc (an answer of "no match" then would be taken for the file's own).
  // The narrow form takes UTF-8.
  XmlNode Select(const wchar_t* xpath) const;
  XmlNode Select(const char* xpath) const;

  // Replaces the child list by the nodes the expression selects (in document order), so that
  // GetChildCount and GetChild walk them. A null or malformed expression selects nothing (the
  // list becomes empty, it is not kept). Does nothing on an empty wrapper. Memory running out
  // throws std::bad_alloc and leaves the list as it was.
  XmlNode& SelectNodes(const wchar_t* xpath);

  // The list: all child nodes of every kind (elements, texts, comments), loaded on first use,
  // or the last selection. 0 for an empty wrapper and for an attribute.
  int GetChildCount() const;
  // An empty wrapper for an empty node, a negative index or an index past the end.
  XmlNode GetChild(int index) const;

  // The getters below give their default ONLY for an empty wrapper. A node that exists answers
  // from its text even when that text is empty or not of the asked type: an empty "@value=''"
  // reads as "", 0 or 0.0, never as the default. Code that wants the default for a missing OR
  // unusable value tests the text itself first.

  // The node's text: for an element the concatenated text below it, trimmed; for an attribute
  // its value, untrimmed; for a comment or text node its content, trimmed. The default (empty
  // for null) for an empty wrapper only.
  std::wstring GetText(const wchar_t* defaultValue = nullptr) const;
  // The text as UTF-8 (the multibyte code page of this system), sized by its bytes. For an empty
  // wrapper: the narrow default as it is; the wide default converted and cut to at most 255
  // bytes. Empty for a null default.
  std::string GetTextA(const char* defaultValue = nullptr) const;
  std::string GetTextA(const wchar_t* defaultValue) const;

  // The text read with atof's rules (leading blanks, a sign, digits with one point, an exponent;
  // reading stops at the first other character, so "2.5s" is 2.5). Parsing never depends on the
  // process locale ("1.5" is 1.5 under any LC_NUMERIC). Edge cases: an empty text, a text that
  // is no number ("abc", "inf", "0x10") and a text longer than 255 bytes read as 0.0, NOT as the
  // default; the default is given for an empty wrapper only.
  double GetDouble(double defaultValue) const;
  // GetDouble narrowed to float, with the same edge cases: GetFloat(def) returns 0.0f, not def,
  // for text that is no number (unlike the XML library's as_float(def)). Callers rely on it.
  float GetFloat(float defaultValue) const;
  // Decimal with the C library's rules (leading blanks and sign, stops at the first non-digit,
  // saturating at the int range): "12abc" is 12; an empty text or one without leading digits
  // ("abc") is 0, NOT the default. A text that begins with "#" is hexadecimal after the "#":
  // "#ff" is 255, a lone "#" is 0, "#FF336699" gives the int with those 32 bits. The default is
  // given for an empty wrapper only.
  int GetLong(int defaultValue) const;
  // GetLong under a second name, with the same edge cases.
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
