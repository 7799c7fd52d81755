/*
 * Holds the languages the styles' texts come in, each with its locale id and the POSIX name
 * prefixes that select it. The table drives the id check, the help list and the environment
 * lookup. The environment lookup takes the first table entry that has a matching prefix.
 */
#include "host/tool/Locales.h"

#include <cstdlib>
#include <string_view>

namespace {

struct Language {
  ULONG id;
  const char* name;
  // The POSIX locale names that mean it: a name that starts with one of these, with a more
  // specific entry ("pt_BR") listed before the general one ("pt").
  const char* prefixes[3];
};

// The order matters for matching: "zh_TW.UTF-8" must reach 1028 before the general "zh" entry, and
// "pt_BR" must reach 1046 before "pt".
constexpr Language kLanguages[] = {
    {1030, "Danish", {"da"}},
    {1031, "German", {"de"}},
    {1033, "English", {"en"}},
    {3082, "Spanish", {"es"}},
    {1035, "Finnish", {"fi"}},
    {1036, "French", {"fr"}},
    {1040, "Italian", {"it"}},
    {1041, "Japanese", {"ja"}},
    {1042, "Korean", {"ko"}},
    {1043, "Dutch", {"nl"}},
    {1044, "Norwegian", {"nb", "nn", "no"}},
    {1046, "Brazilian Portuguese", {"pt_BR"}},
    {2070, "Portuguese", {"pt"}},
    {1053, "Swedish", {"sv"}},
    {1028, "Chinese (traditional)", {"zh_TW", "zh_HK"}},
    {2052, "Chinese (simplified)", {"zh"}},
};

}  // namespace

bool IsKnownLocale(ULONG locale) {
  for (const Language& l : kLanguages)
    if (l.id == locale) return true;
  return false;
}

std::string LocaleList() {
  std::string list;
  for (const Language& l : kLanguages) list += (list.empty() ? "" : ", ") + std::to_string(l.id) + " " + l.name;
  return list;
}

ULONG LocaleFromEnvironment() {
  const char* all = std::getenv("LC_ALL");
  const char* lang = std::getenv("LANG");
  // LC_ALL counts only when it is set and non-empty. Otherwise LANG is used, and when neither
  // applies the name is empty, nothing matches, and the result is 1033.
  const std::string_view name = all && *all ? all : lang ? lang : "";
  for (const Language& l : kLanguages)
    for (const char* prefix : l.prefixes)
      if (prefix && name.starts_with(prefix)) return l.id;
  return 1033;
}
