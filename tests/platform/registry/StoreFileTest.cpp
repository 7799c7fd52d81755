// The store file itself: what it keeps, what may stand at its path, how changes by others are
// noticed, scratch files left by dead processes, batches that end without their changes, and
// snapshots that read one state and create nothing.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>

#include <csignal>
#include <cstring>
#include <thread>

#include "TempStore.h"
#include "platform/registry/RegistryBatch.h"
#include "platform/registry/RegistrySnapshot.h"
#include "platform/registry/RegistryStore.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

using StoreFileTest = TempStore;

std::vector<BYTE> Sz(const std::wstring& text) {
  std::vector<BYTE> b((text.size() + 1) * sizeof(wchar_t));
  std::memcpy(b.data(), text.c_str(), b.size());
  return b;
}

// The REG_SZ value `name` of root\path (path empty: the hive itself), or "<error N>".
std::wstring Query(HKEY root, const wchar_t* path, const wchar_t* name) {
  HKEY k = root;
  if (path && RegOpenKeyExW(root, path, 0, KEY_READ, &k) != ERROR_SUCCESS) return L"<no key>";
  wchar_t buf[64] = {};
  DWORD size = sizeof buf, type = 0;
  LONG r = RegQueryValueExW(k, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
  if (path) RegCloseKey(k);
  if (r != ERROR_SUCCESS) return L"<error " + std::to_wstring(r) + L">";
  return buf;
}

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Values set on a hive itself are written to the file like any other, and read back from it.
TEST_F(StoreFileTest, ValuesOnAHiveItselfAreKeptInTheFile) {
  auto x = Sz(L"x");
  ASSERT_EQ(RegSetValueExW(HKEY_CLASSES_ROOT, L"Name", 0, REG_SZ, x.data(), static_cast<DWORD>(x.size())),
            ERROR_SUCCESS);
  DWORD seven = 7;
  ASSERT_EQ(RegSetValueExW(HKEY_LOCAL_MACHINE, nullptr, 0, REG_DWORD, reinterpret_cast<BYTE*>(&seven), 4),
            ERROR_SUCCESS);
  ASSERT_EQ(SetString(HKEY_CLASSES_ROOT, L"Sub", L"", L"s"), ERROR_SUCCESS);
  const std::string file = ReadFile();
  EXPECT_THAT(file, HasSubstr("[HKEY_CLASSES_ROOT]\n\"Name\"=\"x\"\n[HKEY_CLASSES_ROOT\\Sub]\n"));
  EXPECT_THAT(file, HasSubstr("[HKEY_LOCAL_MACHINE]\n@=dword:00000007\n"));
  regstore::Tree tree;
  std::string error;
  ASSERT_TRUE(regstore::RegistryFormat::Parse(file, tree, error)) << error;
  ASSERT_EQ(tree.hives[regstore::kClassesRoot].values.count(L"name"), 1u);
  EXPECT_EQ(tree.hives[regstore::kClassesRoot].values.at(L"name").data, x);
  EXPECT_EQ(tree.hives[regstore::kLocalMachine].values.at(L"").type, REG_DWORD);

  // A store read afresh from a copy of the file has the value; once it is deleted, the hive's line
  // goes too.
  const std::string copy = dir_ + "/copy.txt";
  std::filesystem::copy_file(path_, copy);
  setenv("VX_REGISTRY", copy.c_str(), 1);
  EXPECT_EQ(Query(HKEY_CLASSES_ROOT, nullptr, L"Name"), L"x");
  setenv("VX_REGISTRY", path_.c_str(), 1);
  ASSERT_EQ(RegDeleteValueW(HKEY_CLASSES_ROOT, L"Name"), ERROR_SUCCESS);
  EXPECT_THAT(ReadFile(), Not(HasSubstr("[HKEY_CLASSES_ROOT]\n")));
}

// A file of no bytes (made by touch or mktemp to name a fresh store) is an empty store.
TEST_F(StoreFileTest, ZeroByteFileIsAnEmptyStore) {
  WriteFile("");
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, nullptr, 0, KEY_READ, &k), ERROR_SUCCESS);
  wchar_t name[8];
  DWORD size = 8;
  EXPECT_EQ(RegEnumKeyExW(k, 0, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  RegCloseKey(k);
  EXPECT_EQ(ReadFile(), "");  // reading does not write
  ASSERT_EQ(SetString(HKEY_CLASSES_ROOT, L"K", L"", L"v"), ERROR_SUCCESS);
  EXPECT_THAT(DumpStore(path_), ElementsAre("HKEY_CLASSES_ROOT\\K", "HKEY_CLASSES_ROOT\\K|=v"));
}

// VX_REGISTRY naming a device, a pipe or a folder is refused at once with a clear text: nothing is
// read from it (/dev/zero never ends, a pipe blocks), written to it or created beside it.
TEST_F(StoreFileTest, StorePathThatIsNoRegularFileIsRefused) {
  const std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {std::string("/dev/zero"), fifo, dir_}) {
    SCOPED_TRACE(path);
    setenv("VX_REGISTRY", path.c_str(), 1);
    HKEY k = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"A", 0, KEY_READ, &k), ERROR_CANTREAD);
    EXPECT_EQ(RegistryLastErrorText(), path + ": not a regular file (VX_REGISTRY must name a registry store file)");
    EXPECT_EQ(SetString(HKEY_CLASSES_ROOT, L"A", L"", L"v"), ERROR_CANTREAD);
    EXPECT_THAT(RegistryLastErrorText(), HasSubstr("not a regular file"));
    RegistryBatch batch;
    EXPECT_EQ(batch.BeginResult(), ERROR_CANTREAD);
    EXPECT_FALSE(std::filesystem::exists(path + ".lock"));
  }
  struct stat st;
  ASSERT_EQ(stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_THAT(FilesIn(dir_), ElementsAre("fifo"));
}

// A file beyond the size limit is refused without being read whole (a sparse file: no disk used).
TEST_F(StoreFileTest, OversizedFileIsRefused) {
  int fd = open(path_.c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, regstore::RegistryStore::kMaxFileBytes + 1), 0);
  close(fd);
  HKEY k = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"A", 0, KEY_READ, &k), ERROR_CANTREAD);
  EXPECT_EQ(RegistryLastErrorText(), path_ + ": larger than a registry store may be (64 MiB)");
  EXPECT_EQ(SetString(HKEY_CLASSES_ROOT, L"A", L"", L"v"), ERROR_CANTREAD);
  EXPECT_EQ(std::filesystem::file_size(path_), static_cast<std::uintmax_t>(64 * 1024 * 1024 + 1));
}

// The store is read again only when the file changed, so a change made in place (same size,
// same file) must still be seen: right after the file was written, and once it has aged.
TEST_F(StoreFileTest, ChangesMadeInPlaceAreSeen) {
  ASSERT_EQ(SetString(HKEY_CLASSES_ROOT, L"K", L"n", L"v1"), ERROR_SUCCESS);
  EXPECT_EQ(Query(HKEY_CLASSES_ROOT, L"K", L"n"), L"v1");
  std::string text = ReadFile();
  const std::size_t at = text.find("\"v1\"");
  ASSERT_NE(at, std::string::npos);
  text[at + 2] = '2';
  WriteFile(text);  // same size, same inode, most likely the same clock tick
  EXPECT_EQ(Query(HKEY_CLASSES_ROOT, L"K", L"n"), L"v2");

  // Once the file is older than the clock's coarsest tick, its stat stamp is trusted ...
  std::this_thread::sleep_for(std::chrono::milliseconds(2200));
  EXPECT_EQ(Query(HKEY_CLASSES_ROOT, L"K", L"n"), L"v2");
  EXPECT_EQ(Query(HKEY_CLASSES_ROOT, L"K", L"n"), L"v2");
  // ... and a change in place still moves it.
  text[at + 2] = '3';
  WriteFile(text);
  EXPECT_EQ(Query(HKEY_CLASSES_ROOT, L"K", L"n"), L"v3");
  // So does a file put in its place by another program.
  text[at + 2] = '4';
  const std::string other = dir_ + "/other";
  {
    std::ofstream out(other, std::ios::binary);
    out << text;
  }
  ASSERT_EQ(std::rename(other.c_str(), path_.c_str()), 0);
  EXPECT_EQ(Query(HKEY_CLASSES_ROOT, L"K", L"n"), L"v4");
}

// Enumeration continues from where the last call stopped, and must answer as if it started over
// whatever the order of the indexes and whatever changed in between.
TEST_F(StoreFileTest, EnumerationAnswersEveryIndexWhateverTheOrder) {
  for (const wchar_t* name : {L"b", L"d", L"f", L"h"}) ASSERT_EQ(SetString(HKEY_CLASSES_ROOT, name, L"", L"v"), 0);
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, nullptr, 0, KEY_READ, &k), ERROR_SUCCESS);
  auto at = [&](DWORD i) -> std::wstring {
    wchar_t name[8];
    DWORD size = 8;
    LONG r = RegEnumKeyExW(k, i, name, &size, nullptr, nullptr, nullptr, nullptr);
    return r == ERROR_SUCCESS ? std::wstring(name, size) : L"#" + std::to_wstring(r);
  };
  struct Step {
    const wchar_t* insert;  // a key made before the call, or null
    DWORD index;
    const wchar_t* expected;
  };
  const Step steps[] = {
      {nullptr, 0, L"b"},  {nullptr, 1, L"d"},  {nullptr, 3, L"h"},      {nullptr, 1, L"d"},
      {nullptr, 2, L"f"},  {L"c", 2, L"d"},     {nullptr, 3, L"f"},      {L"a", 3, L"d"},
      {nullptr, 5, L"h"},  {nullptr, 6, L"#259"}, {nullptr, 0, L"a"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.index);
    if (s.insert) {
      ASSERT_EQ(SetString(HKEY_CLASSES_ROOT, s.insert, L"", L"v"), ERROR_SUCCESS);
    }
    EXPECT_EQ(at(s.index), s.expected);
  }
  // Inside a batch, a key deleted between two calls is not answered.
  {
    RegistryBatch batch;
    EXPECT_EQ(at(1), L"b");
    ASSERT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, L"c"), ERROR_SUCCESS);
    EXPECT_EQ(at(2), L"d");
    batch.Abandon();
  }
  EXPECT_EQ(at(2), L"c");
  RegCloseKey(k);
}

// A process killed while it commits leaves its scratch file; the next commit removes it, but no
// scratch file that a live commit holds locked, and no other file.
TEST_F(StoreFileTest, CommitRemovesScratchFilesOfDeadCommits) {
  ASSERT_EQ(SetString(HKEY_CLASSES_ROOT, L"K", L"", L"v"), ERROR_SUCCESS);
  for (const char* name : {"registry.txt.new-Ab12Cd", "registry.txt.new-zzzzzz", "registry.txt.new-held00",
                           "registry.txt.new-toolong", "registry.txt.backup", "other.txt.new-Ab12Cd"}) {
    std::ofstream(dir_ + "/" + name) << "left over";
  }
  int held = open((dir_ + "/registry.txt.new-held00").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  // Reading changes nothing; the next change sweeps.
  EXPECT_EQ(Query(HKEY_CLASSES_ROOT, L"K", nullptr), L"v");
  EXPECT_EQ(FilesIn(dir_).size(), 8u);
  ASSERT_EQ(SetString(HKEY_CLASSES_ROOT, L"K2", L"", L"v"), ERROR_SUCCESS);
  EXPECT_THAT(FilesIn(dir_), ElementsAre("other.txt.new-Ab12Cd", "registry.txt", "registry.txt.backup",
                                         "registry.txt.lock", "registry.txt.new-held00",
                                         "registry.txt.new-toolong"));
  close(held);

  // The real thing: a child killed in the middle of writing leaves nothing behind after our
  // next change (the child stops inside its commit, holding the store lock, until killed).
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(ready[0]);
    RegistryBatch batch;
    SetString(HKEY_CLASSES_ROOT, L"Child", L"", L"c");
    // Stand in for a commit cut short: make the scratch file as a commit would, then wait.
    std::string tmp = path_ + ".new-XXXXXX";
    int fd = mkstemp(tmp.data());
    flock(fd, LOCK_EX);
    if (write(ready[1], "x", 1) != 1) _exit(2);
    pause();
    _exit(0);
  }
  close(ready[1]);
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  EXPECT_EQ(FilesIn(dir_).size(), 7u);  // the child's scratch file is there
  kill(pid, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_EQ(SetString(HKEY_CLASSES_ROOT, L"K3", L"", L"v"), ERROR_SUCCESS);
  // The child's file is gone, and so is the one no longer held.
  EXPECT_THAT(FilesIn(dir_), ElementsAre("other.txt.new-Ab12Cd", "registry.txt", "registry.txt.backup",
                                         "registry.txt.lock", "registry.txt.new-toolong"));
  EXPECT_EQ(Query(HKEY_CLASSES_ROOT, L"Child", nullptr), L"<no key>");
}

// A change whose new file would pass the process's file-size limit (ulimit -f) fails with the
// system's reason, in a plain change and at a batch's end alike: the process is not ended by
// SIGXFSZ, the store keeps its contents and no new file is left beside it. The limit is set in a
// child, which answers by its exit code.
TEST_F(StoreFileTest, AChangePastTheFileSizeLimitFailsAndLeavesTheStoreWhole) {
  // A value of 3,000 characters makes every new file of the store longer than the limit of 1 KiB.
  ASSERT_EQ(SetString(HKEY_CLASSES_ROOT, L"Big", L"", std::wstring(3000, L'b')), ERROR_SUCCESS);
  const std::string before = ReadFile();
  ASSERT_GT(before.size(), 1024u);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const rlimit limit{1024, 1024};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
    const std::string said = "cannot write the registry store '" + path_ + "': File too large";
    if (SetString(HKEY_CLASSES_ROOT, L"Plain", L"", L"p") != ERROR_CANTWRITE) _exit(3);
    if (RegistryLastErrorText() != said) _exit(4);
    {
      RegistryBatch batch;
      if (SetString(HKEY_CLASSES_ROOT, L"Batched", L"", L"b") != ERROR_SUCCESS) _exit(5);
      if (batch.Commit() != ERROR_CANTWRITE) _exit(6);
      if (RegistryLastErrorText() != said) _exit(7);
    }
    // The signal the failed writes raised was taken back, and the thread's mask is as it was.
    sigset_t now;
    if (pthread_sigmask(SIG_BLOCK, nullptr, &now) != 0 || sigismember(&now, SIGXFSZ)) _exit(8);
    if (sigpending(&now) != 0 || sigismember(&now, SIGXFSZ)) _exit(9);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << (WIFSIGNALED(status) ? strsignal(WTERMSIG(status)) : "");
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFile(), before);
  EXPECT_THAT(FilesIn(dir_), ElementsAre("registry.txt", "registry.txt.lock"));
}

// A batch ended without its changes leaves the store as it was; a nested one gives back only its
// own changes and the enclosing batch writes the rest.
TEST_F(StoreFileTest, AbandonedBatchLeavesNoChange) {
  ASSERT_EQ(SetString(HKEY_CLASSES_ROOT, L"Old", L"", L"o"), ERROR_SUCCESS);
  const std::string before = ReadFile();
  {
    RegistryBatch batch;
    ASSERT_EQ(SetString(HKEY_CLASSES_ROOT, L"New", L"", L"n"), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, L"Old"), ERROR_SUCCESS);
    batch.Abandon();
    EXPECT_EQ(batch.Commit(), ERROR_SUCCESS);
  }
  EXPECT_EQ(ReadFile(), before);
  EXPECT_EQ(Query(HKEY_CLASSES_ROOT, L"Old", nullptr), L"o");
  EXPECT_EQ(Query(HKEY_CLASSES_ROOT, L"New", nullptr), L"<no key>");
  {
    RegistryBatch outer;
    ASSERT_EQ(SetString(HKEY_CLASSES_ROOT, L"Kept", L"", L"k"), ERROR_SUCCESS);
    {
      RegistryBatch inner;
      ASSERT_EQ(SetString(HKEY_CLASSES_ROOT, L"Dropped", L"", L"d"), ERROR_SUCCESS);
      ASSERT_EQ(SetString(HKEY_CLASSES_ROOT, L"Kept", L"", L"changed"), ERROR_SUCCESS);
      inner.Abandon();
    }
    EXPECT_EQ(Query(HKEY_CLASSES_ROOT, L"Kept", nullptr), L"k");
    EXPECT_EQ(Query(HKEY_CLASSES_ROOT, L"Dropped", nullptr), L"<no key>");
    {
      RegistryBatch inner;  // a nested batch that ends normally keeps its change
      ASSERT_EQ(SetString(HKEY_CLASSES_ROOT, L"Also", L"", L"a"), ERROR_SUCCESS);
    }
    EXPECT_EQ(outer.Commit(), ERROR_SUCCESS);
  }
  EXPECT_THAT(DumpStore(path_), ElementsAre("HKEY_CLASSES_ROOT\\Also", "HKEY_CLASSES_ROOT\\Also|=a",
                                            "HKEY_CLASSES_ROOT\\Kept", "HKEY_CLASSES_ROOT\\Kept|=k",
                                            "HKEY_CLASSES_ROOT\\Old", "HKEY_CLASSES_ROOT\\Old|=o"));
}

// Reading a store that does not exist, inside a snapshot or not, answers as an empty store and
// leaves nothing behind: no folder, no lock file, no store. A change inside a snapshot is refused,
// as is a batch begun inside one, and neither writes anything.
TEST_F(StoreFileTest, ReadingAMissingStoreCreatesNothing) {
  const struct {
    const char* name;
    std::string store;
  } cases[] = {
      {"a missing folder chain", dir_ + "/typo/deep/registry.txt"},
      {"a folder without a store", dir_ + "/registry.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setenv("VX_REGISTRY", c.store.c_str(), 1);
    HKEY k = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"CLSID", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Query(HKEY_CLASSES_ROOT, nullptr, nullptr), L"<error 2>");  // ERROR_FILE_NOT_FOUND
    {
      RegistrySnapshot snapshot;
      EXPECT_EQ(snapshot.BeginResult(), ERROR_SUCCESS);
      EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"CLSID", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
      EXPECT_EQ(SetString(HKEY_CLASSES_ROOT, L"New", L"", L"n"), ERROR_CANTWRITE);
      EXPECT_THAT(RegistryLastErrorText(), HasSubstr(c.store + ": "));
      RegistryBatch batch;
      EXPECT_EQ(batch.BeginResult(), ERROR_CANTWRITE);
    }
    EXPECT_THAT(FilesIn(dir_), ElementsAre()) << c.store;
  }
}

// A snapshot reads the store once: a new file renamed over it meanwhile (as another process's
// change is made) is seen only once the snapshot ends. Inside a batch it sees the batch's changes.
TEST_F(StoreFileTest, SnapshotSeesOneState) {
  ASSERT_EQ(SetString(HKEY_CLASSES_ROOT, L"Key", L"", L"first"), ERROR_SUCCESS);
  std::string changed = ReadFile();
  const std::size_t at = changed.find("\"first\"");
  ASSERT_NE(at, std::string::npos) << changed;
  changed.replace(at, 7, "\"other\"");
  {
    RegistrySnapshot snapshot;
    ASSERT_EQ(snapshot.BeginResult(), ERROR_SUCCESS);
    EXPECT_EQ(Query(HKEY_CLASSES_ROOT, L"Key", nullptr), L"first");
    const std::string next = dir_ + "/next.txt";
    std::ofstream(next, std::ios::binary) << changed;
    ASSERT_EQ(std::rename(next.c_str(), path_.c_str()), 0);
    EXPECT_EQ(Query(HKEY_CLASSES_ROOT, L"Key", nullptr), L"first");
  }
  EXPECT_EQ(Query(HKEY_CLASSES_ROOT, L"Key", nullptr), L"other");
  {
    RegistryBatch batch;
    ASSERT_EQ(SetString(HKEY_CLASSES_ROOT, L"Key", L"", L"batch"), ERROR_SUCCESS);
    RegistrySnapshot snapshot;
    EXPECT_EQ(snapshot.BeginResult(), ERROR_SUCCESS);
    EXPECT_EQ(Query(HKEY_CLASSES_ROOT, L"Key", nullptr), L"batch");
  }
  EXPECT_THAT(DumpStore(path_), ElementsAre("HKEY_CLASSES_ROOT\\Key", "HKEY_CLASSES_ROOT\\Key|=batch"));
}

}  // namespace
