/*
 * Checks ResolveDataPath against a table of folder and name pairs, and checks that
 * LeavesDataFolder agrees with each verdict. Accepted names are joined to the folder with forward
 * slashes, with "." steps and doubled separators dropped. Any ".." step is refused, even one that
 * would come back inside, as are rooted, share and drive paths.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/DataPath.h"

namespace {

TEST(ResolveDataPath, Table) {
  const struct {
    const wchar_t* folder;
    const wchar_t* name;
    const wchar_t* expected;  // null: refused
  } cases[] = {
      {L"/d/", L"clip.zeb", L"/d/clip.zeb"},
      {L"/d/", L"anims\\clip.zeb", L"/d/anims/clip.zeb"},
      {L"/d/", L"anims/clip.zeb", L"/d/anims/clip.zeb"},
      {L"/d/", L".\\anims\\\\.\\clip.zeb", L"/d/anims/clip.zeb"},
      {L"/d/", L"sounds\\", L"/d/sounds/"},
      {L"/d/", L"", L"/d/"},
      {L"/d", L"clip.zeb", L"/d/clip.zeb"},      // a separator is put after a folder lacking one
      {L"/d/", L"a..b\\..c", L"/d/a..b/..c"},    // dots inside a name are no parent step
      {L"/d/", L"..", nullptr},
      {L"/d/", L"..\\clip.zeb", nullptr},
      {L"/d/", L"anims\\..\\..\\clip.zeb", nullptr},
      {L"/d/", L"anims/../clip.zeb", nullptr},  // even one that would come back inside
      {L"/d/", L"anims\\..", nullptr},
      {L"/d/", L"/etc/passwd", nullptr},
      {L"/d/", L"\\\\server\\share\\x", nullptr},
      {L"/d/", L"C:\\clips\\x.zeb", nullptr},
      {L"/d/", L"c:x.zeb", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::wstring(c.folder) + L" + " + c.name);
    // The sentinel shows that a refused name leaves the output as it was.
    std::wstring out = L"untouched";
    const bool ok = ResolveDataPath(c.folder, c.name, &out);
    if (c.expected == nullptr) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(out, L"untouched");
      // LeavesDataFolder must flag exactly the names that ResolveDataPath refuses, so that both
      // follow one rule.
      EXPECT_TRUE(LeavesDataFolder(c.name));
    } else {
      EXPECT_TRUE(ok);
      EXPECT_EQ(out, c.expected);
      EXPECT_FALSE(LeavesDataFolder(c.name));
    }
  }
}

}  // namespace
