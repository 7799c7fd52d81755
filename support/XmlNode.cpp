/*
 * Wraps one pugixml node (element, attribute, text or comment) together with a shared pointer to
 * its document, so that the tree stays alive as long as any wrapper does. Select and SelectNodes
 * run XPath from the wrapped node; the results come back as new wrappers on the same document, or
 * as a list that GetChildCount and GetChild walk. The text getters all go through NodeText, which
 * walks the tree without recursion and trims XML white space, and then convert or parse that text.
 */
#include "support/XmlNode.h"

#include <climits>
#include <cstdint>
#include <cwchar>
#include <exception>

#include "platform/crt/Mbcp.h"
#include "support/DataFiles.h"
#include "support/StringUtil.h"

namespace {

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Only the four XML white-space characters are stripped, whatever the locale; "  a b\n" becomes "a
// b".
std::string Trim(const std::string& s) {
  std::size_t b = 0;
  std::size_t e = s.size();
  while (b < e && IsXmlSpace(s[b])) ++b;
  while (e > b && IsXmlSpace(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// The text below an element (or the document): every text and CDATA node in document order,
// walked without recursion so a deeply nested file cannot exhaust the stack.
std::string DescendantText(pugi::xml_node root) {
  std::string out;
  pugi::xml_node cur = root.first_child();
  while (cur) {
    if (cur.type() == pugi::node_pcdata || cur.type() == pugi::node_cdata) out += cur.value();
    // Pre-order walk: go down to the first child when there is one; otherwise climb until a next
    // sibling exists, stopping at root.
    if (cur.first_child()) {
      cur = cur.first_child();
      continue;
    }
    while (cur && cur != root && !cur.next_sibling()) cur = cur.parent();
    // Reaching root means every descendant has been visited, so its own siblings are never
    // entered.
    if (!cur || cur == root) break;
    cur = cur.next_sibling();
  }
  return out;
}

// The node's text in UTF-8.
std::string NodeText(const pugi::xpath_node& n) {
  // An attribute's value is returned untrimmed; only node text is trimmed.
  if (n.attribute()) return n.attribute().value();
  const pugi::xml_node node = n.node();
  switch (node.type()) {
    case pugi::node_element:
    case pugi::node_document:
      // The text pieces are joined before trimming: "<a> x <b>y</b> </a>" gives " x " plus "y"
      // (the lone blank is no node), which is "x y".
      return Trim(DescendantText(node));
    case pugi::node_pcdata:
    case pugi::node_cdata:
    case pugi::node_comment:
    case pugi::node_pi:
    case pugi::node_declaration:
      return Trim(node.value());
    default:
      return {};
  }
}

std::string CutUtf8(std::string text, std::size_t maxBytes) {
  // When crt::_getmbcp() answers 0, a cut that lands inside a multibyte sequence moves back to
  // that sequence's lead byte, so no partial character is kept.
  if (text.size() <= maxBytes) return text;
  std::size_t length = maxBytes;
  if (crt::_getmbcp() == 0) {
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  }
  text.resize(length);
  return text;
}

}  // namespace

XmlNode::XmlNode() = default;

// A node that selects nothing drops the document, so an empty wrapper never keeps a tree alive.
XmlNode::XmlNode(std::shared_ptr<pugi::xml_document> document, pugi::xpath_node node)
    : document_(node ? std::move(document) : nullptr), node_(node) {}

XmlNode::XmlNode(const XmlNode&) = default;
XmlNode::XmlNode(XmlNode&&) noexcept = default;
XmlNode& XmlNode::operator=(const XmlNode&) = default;
XmlNode& XmlNode::operator=(XmlNode&&) noexcept = default;
XmlNode::~XmlNode() = default;

void XmlNode::Reset() {
  list_.reset();
  node_ = pugi::xpath_node();
  document_.reset();
}

void XmlNode::Assign(std::shared_ptr<pugi::xml_document> document, pugi::xpath_node node) {
  list_.reset();
  node_ = node;
  // Same rule as the constructor: the document is held only with a node.
  document_ = node ? std::move(document) : nullptr;
}

bool XmlNode::IsValid() const { return static_cast<bool>(node_); }

bool XmlNode::IsNullOrComment() const {
  return !node_ || (!node_.attribute() && node_.node().type() == pugi::node_comment);
}

std::wstring XmlNode::GetName() const {
  if (!node_) return {};
  if (node_.attribute()) return pugi::as_wide(node_.attribute().name());
  const pugi::xml_node n = node_.node();
  switch (n.type()) {
    case pugi::node_document:
      return L"#document";
    case pugi::node_pcdata:
      return L"#text";
    case pugi::node_cdata:
      return L"#cdata-section";
    case pugi::node_comment:
      return L"#comment";
    case pugi::node_declaration:
      return L"xml";
    default:
      return pugi::as_wide(n.name());
  }
}

XmlNode XmlNode::Select(const wchar_t* xpath) const {
  if (!node_ || xpath == nullptr) return {};
  return Select(NarrowString(xpath).c_str());
}

XmlNode XmlNode::Select(const char* xpath) const {
  if (!node_ || xpath == nullptr) return {};
  try {
    // pugixml throws xpath_exception for a bad expression when exceptions are on; the test below
    // covers a failure reported through the query object instead.
    const pugi::xpath_query query(xpath);
    if (!query) return {};
    const pugi::xpath_node found = query.evaluate_node(node_);
    if (!found) return {};
    return XmlNode(document_, found);
  } catch (const pugi::xpath_exception&) {
    // A malformed expression. Memory running out is no answer about the file: it passes on.
    return {};
  }
}

XmlNode& XmlNode::SelectNodes(const wchar_t* xpath) {
  if (!node_) return *this;
  // The list is built apart and only swapped in at the end, so a throw keeps the old list_.
  auto list = std::make_shared<NodeList>();
  if (xpath != nullptr) {
    try {
      const pugi::xpath_query query(NarrowString(xpath).c_str());
      if (query) {
        pugi::xpath_node_set set = query.evaluate_node_set(node_);
        // Sorting puts the evaluated set into document order, which the header promises.
        set.sort();
        list->assign(set.begin(), set.end());
      }
    } catch (const pugi::xpath_exception&) {
      list->clear();
    }
  }
  list_ = std::move(list);
  return *this;
}

const XmlNode::NodeList* XmlNode::List() const {
  if (!node_) return nullptr;
  // Built lazily through the mutable list_; copies made after this point share it.
  if (!list_) {
    auto list = std::make_shared<NodeList>();
    if (!node_.attribute()) {
      for (pugi::xml_node child = node_.node().first_child(); child; child = child.next_sibling())
        list->emplace_back(child);
    }
    list_ = std::move(list);
  }
  return list_.get();
}

int XmlNode::GetChildCount() const {
  const NodeList* list = List();
  if (list == nullptr) return 0;
  // Saturates at INT_MAX so the count never wraps negative.
  return list->size() > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(list->size());
}

XmlNode XmlNode::GetChild(int index) const {
  const NodeList* list = List();
  if (list == nullptr || index < 0 || static_cast<std::size_t>(index) >= list->size()) return {};
  return XmlNode(document_, (*list)[static_cast<std::size_t>(index)]);
}

std::wstring XmlNode::GetText(const wchar_t* defaultValue) const {
  if (!node_) return defaultValue != nullptr ? std::wstring(defaultValue) : std::wstring();
  return pugi::as_wide(NodeText(node_));
}

std::string XmlNode::GetTextA(const char* defaultValue) const {
  if (!node_) return defaultValue != nullptr ? std::string(defaultValue) : std::string();
  return StringUtil().ToNarrow(GetText());
}

std::string XmlNode::GetTextA(const wchar_t* defaultValue) const {
  // Only the wide default is cut, to 255 bytes; the narrow default is returned as it is.
  if (!node_) return defaultValue != nullptr ? CutUtf8(StringUtil().ToNarrow(defaultValue), 255) : std::string();
  return StringUtil().ToNarrow(GetText());
}

double XmlNode::GetDouble(double defaultValue) const {
  if (!node_) return defaultValue;
  return WideTextToDouble(GetText().c_str());
}

float XmlNode::GetFloat(float defaultValue) const { return static_cast<float>(GetDouble(defaultValue)); }

int XmlNode::GetLong(int defaultValue) const {
  if (!node_) return defaultValue;
  const std::wstring text = GetText();
  // A "#" prefix selects hexadecimal parsing of the rest of the text.
  if (!text.empty() && text[0] == L'#') {
    const wchar_t* digits = text.c_str() + 1;
    wchar_t* end = nullptr;
    errno = 0;
    unsigned long long value = std::wcstoull(digits, &end, 16);
    // A lone "#" or "#zz" has no digits and reads as 0.
    if (end == digits) return 0;
    if (value > 0xFFFFFFFFull) value = 0xFFFFFFFFull;
    // The value keeps its 32 bits: "#FF336699" becomes 0xFF336699, which as an int is -13408615.
    return static_cast<int>(static_cast<std::uint32_t>(value));
  }
  wchar_t* end = nullptr;
  errno = 0;
  const long long value = std::wcstoll(text.c_str(), &end, 10);
  // Out-of-range decimals saturate; text without digits such as "abc" gives 0 from wcstoll.
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}
