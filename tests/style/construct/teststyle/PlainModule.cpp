// The test style as a module made with the kit: its own identifier row, the plain style as the
// style class and a small stand-in as the text class.
//
// For the tests of an interrupted construction, the environment variable VXTEST_INTERRUPT_AT
// names a progress report (5, 10, 70, 75 or 80): just before it the module sends the process an
// interrupt, as a user's Ctrl-C would, and waits until the host has asked it to cancel. With
// "exit" the interrupt comes as the process ends, long after the movie was written: the module
// keeps itself loaded and sends it from a static destructor. VXTEST_SIGNAL names the signal sent
// in place of SIGINT: "TERM" or "HUP". A signal the process ignores is sent all the same, and
// the module then goes on without waiting, as the host is not to hear it.
//
// For the tests of a failing construction, VXTEST_FAULT names a fault the module brings about in
// its own construction: "picture-memory" refuses every allocation made for a picture (as a
// machine out of memory does), "scratch-damaged" empties the placement's scratch file as each
// chunk of the placement begins, so the rows read back are not the ones written;
// "prepare-memory" fails an allocation while the host's media are taken over, before the
// construction, so the style answers E_OUTOFMEMORY with its general reason;
// "prepare-memory-bare" answers E_OUTOFMEMORY there without a word, and "prepare-memory-said"
// answers it with a reason of its own.
//
// For the tests of what the host writes, VXTEST_LINK="NAME>TARGET" makes NAME a symbolic link to
// TARGET just before the first progress report, as another process may change a name while the
// movie is made.
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>
#include <thread>

#include "framework/ErrorText.h"
#include "framework/ProgressState.h"
#include "framework/module/DeliverableModule.h"
#include "framework/module/ModuleExports.h"
#include "platform/win32/Files.h"
#include "style/StyleObject.h"
#include "testing/TestSeams.h"
#include "tests/framework/module/testmodule/TestThing.h"
#include "tests/style/construct/teststyle/PlainStyle.h"

namespace {

constexpr ids::Deliverable kPlain{"Y39901_Plain",
                                  "Plain",
                                  MakeGuid("{3C1A6F52-8E0B-4B7A-9D44-61C2F7A0B901}"),
                                  "PlainText",
                                  MakeGuid("{3C1A6F52-8E0B-4B7A-9D44-61C2F7A0B902}"),
                                  MakeGuid("{3C1A6F52-8E0B-4B7A-9D44-61C2F7A0B903}"),
                                  "Y39901_PLAINLib"};

class ModuleStyle : public style::test::HookedPlainStyle {
 public:
  ModuleStyle() {
    if (const char* fault = std::getenv("VXTEST_FAULT")) InjectFault(fault);
    if (const char* link = std::getenv("VXTEST_LINK")) LinkOnce(link);
    const char* at = std::getenv("VXTEST_INTERRUPT_AT");
    if (!at) return;
    if (std::string(at) == "exit") {
      InterruptAtExit();
      return;
    }
    const int point = std::atoi(at);
    const int sig = SignalNamed(std::getenv("VXTEST_SIGNAL"));
    beforeReport = [point, sig](int p) {
      if (p != point) return;
      struct sigaction now{};
      const bool ignored = sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
      kill(getpid(), sig);
      if (ignored) return;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!LockProgressState()->IsCancelRequested() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
  }

  static int SignalNamed(const char* name) {
    const std::string n = name ? name : "";
    return n == "TERM" ? SIGTERM : n == "HUP" ? SIGHUP : SIGINT;
  }

  HRESULT PrepareMediaData(IVXAppInfo* appInfo) override {
    const char* fault = std::getenv("VXTEST_FAULT");
    if (fault && std::string(fault) == "prepare-memory") throw std::bad_alloc();
    if (fault && std::string(fault) == "prepare-memory-bare") return E_OUTOFMEMORY;
    if (fault && std::string(fault) == "prepare-memory-said") {
      LeaveErrorText({"out of memory while the host's media were taken over"}, L"Y39901_Plain", IID_IVXStyle);
      return E_OUTOFMEMORY;
    }
    return HookedPlainStyle::PrepareMediaData(appInfo);
  }

  // The picture layer outlives this module: the hook it holds must not call into code unloaded.
  ~ModuleStyle() override {
    if (std::getenv("VXTEST_FAULT")) testseams::SetPictureAllocationHook({});
  }

  static void InjectFault(const std::string& fault) {
    if (fault == "picture-memory") {
      testseams::SetPictureAllocationHook([](const std::string&, std::size_t) { return true; });
    } else if (fault == "scratch-damaged") {
      testseams::SetChunkListener([](const char* step, int) {
        if (std::strcmp(step, "placement") == 0) EmptyScratchFile();
      });
    }
  }

  // Empties the scratch file this process holds in the temporary folder, found through its
  // descriptors (whether or not its name is still in the folder).
  static void EmptyScratchFile() {
    namespace fs = std::filesystem;
    const std::string prefix = TempFolder() + "vxl";
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc/self/fd", ec)) {
      const std::string target = fs::read_symlink(e.path(), ec).string();
      if (!ec && target.starts_with(prefix)) (void)::ftruncate(std::atoi(e.path().filename().c_str()), 0);
    }
  }

  // Makes NAME in "NAME>TARGET" a symbolic link to TARGET at the first report.
  void LinkOnce(const std::string& link) {
    const size_t arrow = link.find('>');
    if (arrow == std::string::npos) return;
    beforeReport = [name = link.substr(0, arrow), target = link.substr(arrow + 1), done = false](int) mutable {
      if (done) return;
      done = true;
      std::error_code ec;
      std::filesystem::remove(name, ec);
      std::filesystem::create_symlink(target, name, ec);
    };
  }

  static void InterruptAtExit() {
    Dl_info self{};
    if (dladdr(reinterpret_cast<void*>(&ModuleStyle::InterruptAtExit), &self) && self.dli_fname)
      dlopen(self.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    static struct Interrupter {
      ~Interrupter() { kill(getpid(), SIGINT); }
    } interrupter;
  }
};

class TextStandIn : public ComObject<TextStandIn, ITestThing> {
 public:
  HRESULT GetKind(LONG* kind) override {
    if (!kind) return E_POINTER;
    *kind = 2;
    return S_OK;
  }
};

ModuleDescription DescribePlainModule() {
  return DescribeDeliverable(kPlain, &CreateModuleInstance<style::StyleObject<ModuleStyle>>,
                             &CreateModuleInstance<TextStandIn>);
}

}  // namespace

VX_IMPLEMENT_MODULE(DescribePlainModule)
