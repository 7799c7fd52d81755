// Compares two XTL documents node by node and names the first node where they differ by its path,
// e.g. /timeline/group[1]/composite[2]/track[1]/clip[3]/@start: expected "4.5", got "4.25". The
// index of a step counts the siblings of the same name from 1, as an XPath does.
#pragma once

#include <pugixml.hpp>
#include <string>

namespace xtltest {

namespace detail {

inline std::string Quote(const char* s) { return std::string("\"") + s + "\""; }

inline std::string NodeLabel(const pugi::xml_node& n) {
  switch (n.type()) {
    case pugi::node_element:
      return std::string("<") + n.name() + ">";
    case pugi::node_pcdata:
    case pugi::node_cdata:
      return std::string("text ") + Quote(n.value());
    case pugi::node_comment:
      return "a comment";
    default:
      return "a node";
  }
}

// The step of an element child: its name and its 1-based index among same-named siblings.
inline std::string Step(const pugi::xml_node& n) {
  int index = 1;
  for (pugi::xml_node s = n.previous_sibling(); s; s = s.previous_sibling())
    if (s.type() == pugi::node_element && std::string(s.name()) == n.name()) ++index;
  if (n.type() != pugi::node_element) {
    int t = 1;
    for (pugi::xml_node s = n.previous_sibling(); s; s = s.previous_sibling())
      if (s.type() == n.type()) ++t;
    return "text()[" + std::to_string(t) + "]";
  }
  return std::string(n.name()) + "[" + std::to_string(index) + "]";
}

inline bool Counts(const pugi::xml_node& n) {
  return n.type() == pugi::node_element || n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata;
}

inline pugi::xml_node NextCounted(pugi::xml_node n) {
  while (n && !Counts(n)) n = n.next_sibling();
  return n;
}

inline std::string Compare(const pugi::xml_node& e, const pugi::xml_node& a, const std::string& path) {
  if (e.type() != pugi::node_element) {
    if (std::string(e.value()) != a.value())
      return path + ": expected " + Quote(e.value()) + ", got " + Quote(a.value());
    return "";
  }
  // Attributes by name: a changed value, a missing one, then an extra one.
  for (pugi::xml_attribute ea : e.attributes()) {
    pugi::xml_attribute aa = a.attribute(ea.name());
    if (!aa) return path + "/@" + ea.name() + ": expected " + Quote(ea.value()) + ", got no attribute";
    if (std::string(ea.value()) != aa.value())
      return path + "/@" + ea.name() + ": expected " + Quote(ea.value()) + ", got " + Quote(aa.value());
  }
  for (pugi::xml_attribute aa : a.attributes())
    if (!e.attribute(aa.name())) return path + "/@" + aa.name() + ": unexpected attribute " + Quote(aa.value());

  pugi::xml_node ec = NextCounted(e.first_child());
  pugi::xml_node ac = NextCounted(a.first_child());
  while (ec && ac) {
    const std::string step = path + "/" + Step(ec);
    if (ec.type() != ac.type() || std::string(ec.name()) != ac.name())
      return step + ": expected " + NodeLabel(ec) + ", got " + NodeLabel(ac);
    std::string d = Compare(ec, ac, step);
    if (!d.empty()) return d;
    ec = NextCounted(ec.next_sibling());
    ac = NextCounted(ac.next_sibling());
  }
  if (ec) return path + "/" + Step(ec) + ": expected " + NodeLabel(ec) + ", got nothing";
  if (ac) return path + "/" + Step(ac) + ": unexpected " + NodeLabel(ac);
  return "";
}

}  // namespace detail

// Empty when the two texts are the same document (whitespace between elements aside); else the
// first difference, or why a text does not parse.
inline std::string FirstDifference(const std::string& expected, const std::string& actual) {
  pugi::xml_document e, a;
  pugi::xml_parse_result re = e.load_string(expected.c_str());
  if (!re) return std::string("the expected document does not parse: ") + re.description();
  pugi::xml_parse_result ra = a.load_string(actual.c_str());
  if (!ra) return std::string("the actual document does not parse: ") + ra.description();
  pugi::xml_node er = e.document_element(), ar = a.document_element();
  if (!er || !ar) return er ? "the actual document is empty" : (ar ? "the expected document is empty" : "");
  if (std::string(er.name()) != ar.name())
    return "/: expected " + detail::NodeLabel(er) + ", got " + detail::NodeLabel(ar);
  return detail::Compare(er, ar, std::string("/") + er.name());
}

}  // namespace xtltest
