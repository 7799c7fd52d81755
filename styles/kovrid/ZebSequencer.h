// The animation clips of a style's data folder, by name: their natural durations, each file read
// at most once, and the clip-player effects that play them.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "effects/MPEffectParam.h"

namespace style {

struct ZebClipInfo {
  float duration = -1.0f;  // seconds; -1 for a missing or unreadable clip file
  bool missing = false;    // there is no file of the clip's name
  std::string problem;     // what is wrong with a file that is there and gives no length
};

class ZebSequencer {
 public:
  // How a clip is used: laid over a stretch of the movie, or played as a transition.
  static constexpr int kUseEffect = 1;
  static constexpr int kUseTransition = 2;

  // `folder` is the data folder, ending with the path separator.
  explicit ZebSequencer(const wchar_t* folder);

  // The natural duration of clip `name` (file name + ".zeb"), -1 when the file is missing or
  // unreadable. The file is read on the first request only.
  float GetClipDuration(const char* name);
  // The same with why a clip gives no length (ZebLength).
  const ZebClipInfo& GetClip(const char* name) { return LookupClip(name); }

  // A clip-player effect playing `name` + ".zeb" from the folder: a transition for
  // kUseTransition, an effect otherwise. The clip's duration is looked up if it was not yet.
  std::unique_ptr<MPEffectParam> MakeClipEffect(const char* name, int use);

  const std::wstring& GetFolder() const { return folder_; }

 private:
  ZebClipInfo& LookupClip(const char* name);

  std::wstring folder_;
  std::map<std::string, ZebClipInfo> clips_;
};

}  // namespace style
