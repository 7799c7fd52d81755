// What every benchmark program that makes movies in process does around its measurements: its
// command line of named options, its folder of the run (kept or temporary), the check of a
// style's answer, and its one line on the error stream when the run fails.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <system_error>

#include "bench/common/GeneratedProject.h"
#include "platform/com/Types.h"

namespace benchdata {

// Fails with `what` and the code when a call answered other than S_OK.
inline void Check(HRESULT hr, const char* what) {
  if (hr != S_OK) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    Fail(std::string(what) + " answered " + code);
  }
}

// The folder the run writes its projects into: the one `keep` names (made when missing, kept), or
// else a fresh temporary folder named after `prefix`, removed with everything in it at the end.
class RunFolder {
 public:
  RunFolder(const std::string& keep, const std::string& prefix) {
    if (!keep.empty()) {
      path_ = fs::absolute(keep);
      keep_ = true;
      fs::create_directories(path_);
    } else {
      std::string pattern = (fs::temp_directory_path() / (prefix + ".XXXXXX")).string();
      if (!::mkdtemp(pattern.data())) Fail("cannot make a temporary folder");
      path_ = pattern;
    }
  }
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;
  ~RunFolder() {
    if (keep_) return;
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
  bool keep_ = false;
};

// A named option of the command line and what its value sets.
struct Flag {
  const char* name;
  std::function<void(const char*)> set;
};

// Hands each option's value to its flag. An unknown option, or one without its value, prints
// `usage` on the error stream and answers false.
inline bool ReadFlags(int argc, char** argv, std::initializer_list<Flag> flags, const char* usage) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const Flag* found = nullptr;
    for (const Flag& f : flags)
      if (a == f.name) found = &f;
    if (!found || i + 1 >= argc) {
      std::fprintf(stderr, "usage: %s\n", usage);
      return false;
    }
    found->set(argv[++i]);
  }
  return true;
}

// The exit code of `body`; a failure it throws is one line "<program>: <what>" and exit code 1.
inline int RunMain(const char* program, const std::function<int()>& body) {
  try {
    return body();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", program, e.what());
    return 1;
  }
}

}  // namespace benchdata
