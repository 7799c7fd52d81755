// Projects a user could hand the host by mistake or on purpose, made with every style through
// `vxhost`: each construction ends in a clear answer within a deadline, never hangs.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "tests/common/ToolRun.h"
#include "tests/platform/registry/TempStore.h"

namespace {

namespace fs = std::filesystem;

using tooltest::Slurp;

constexpr const char* kStyles[] = {"Kovrid", "Bramel", "Zerlo", "Wistor"};

// Runs vxhost as RunTool does, but ends it with SIGKILL when it has not finished within
// `seconds`: a hang then fails the test instead of holding the suite. The exit code is -2 then.
tooltest::Result RunToolWithin(const std::string& folder, std::vector<std::string> args, int seconds) {
  std::string tool = std::string(VX_BIN_DIR) + "/vxhost";
  args.insert(args.begin(), tool);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string outPath = folder + "/stdout", errPath = folder + "/stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  tooltest::Result r;
  const int rc = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return r;
  // The process's descriptor becomes readable when it ends.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  bool ended = true;
  if (pidfd >= 0) {
    pollfd p{pidfd, POLLIN, 0};
    ended = ::poll(&p, 1, seconds * 1000) == 1;
    ::close(pidfd);
  }
  if (!ended) ::kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  r.exitCode = !ended ? -2 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = Slurp(outPath);
  r.err = Slurp(errPath);
  return r;
}

class HostileProjects : public TempStore {
 protected:
  void SetUp() override {
    TempStore::SetUp();
    for (const char* module : {"Y31902_Kovrid", "Y31903_Bramel", "Y31904_Zerlo", "Y31905_Wistor"}) {
      ASSERT_EQ(tooltest::RunTool(dir_, {"register", std::string(VX_BIN_DIR) + "/" + module + ".so"}).exitCode, 0)
          << module;
    }
    // The bundled example in a folder of the test's own, where its pictures can be replaced.
    project_ = dir_ + "/holiday";
    fs::copy(std::string(VX_SOURCE_DIR) + "/examples/holiday", project_, fs::copy_options::recursive);
  }

  std::string project_;
};

// Pictures that are no regular file: a FIFO nobody writes to (opening it for reading would wait
// for a writer for good), a device that never ends and a folder. Each counts as a picture that
// cannot be loaded, and every style makes its movie.
TEST_F(HostileProjects, PicturesThatAreNoRegularFileDoNotHoldTheConstruction) {
  const std::string pictures = project_ + "/pictures/";
  fs::remove(pictures + "p01.png");
  ASSERT_EQ(::mkfifo((pictures + "p01.png").c_str(), 0600), 0);
  fs::remove(pictures + "p02.png");
  fs::create_symlink("/dev/zero", pictures + "p02.png");
  fs::remove(pictures + "p03.png");
  fs::create_directory(pictures + "p03.png");
  for (const char* style : kStyles) {
    SCOPED_TRACE(style);
    const std::string movie = dir_ + "/" + style + ".xtl";
    const tooltest::Result r =
        RunToolWithin(dir_, {"construct", project_ + "/project.json", "--style", style, "--out", movie}, 60);
    ASSERT_NE(r.exitCode, -2) << "the construction did not end within 60 s";
    EXPECT_EQ(r.exitCode, 0) << r.err;
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_file(movie.c_str()));
  }
}

}  // namespace
