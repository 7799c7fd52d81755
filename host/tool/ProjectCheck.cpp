#include "host/tool/ProjectCheck.h"

#include <filesystem>
#include <system_error>

#include "construction/VideoVirtualSrc.h"
#include "host/tool/ToolCommand.h"
#include "interfaces/PreferenceFlags.h"
#include "platform/imaging/Imaging.h"

namespace {

// Why the picture at `path` cannot be read; empty when it can. Only a regular file is opened, so
// a FIFO or a device never blocks the check.
std::string PictureProblem(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (!fs::exists(status)) return "it does not exist";
  if (fs::is_directory(status)) return "it is a folder";
  if (!fs::is_regular_file(status)) return "it is not a regular file";
  if (fs::file_size(path, ec) == 0 && !ec) return "it is empty";
  int width = 0, height = 0;
  const imaging::ImageStatus read = imaging::ReadPictureSize(path, &width, &height);
  if (read != imaging::ImageStatus::Ok) return std::string("it is no usable picture (") + imaging::StatusText(read) + ")";
  return "";
}

// Footage a style can place: a usable stretch longer than the pieces the virtual video drops.
bool HasUsableFootage(const MediaItem& clip) {
  for (const MediaRange& r : clip.UsableRanges())
    if (static_cast<double>(r.end) - r.start > constr::VideoVirtualSrc::kMinPieceLength) return true;
  return false;
}

}  // namespace

std::unique_ptr<Host> OpenProject(const std::string& file) {
  try {
    return Host::Open(file);
  } catch (const std::exception& e) {
    throw ToolFailure{e.what()};
  }
}

UserPreferences HostPreferences(const UserPreferences& project, std::optional<ULONG> seed,
                                std::optional<double> duration) {
  UserPreferences p = project;
  if (!p.flagsGiven) p.flags = kPrefComposeMusic | (p.duration > 0.0f ? kPrefUseWantedDuration : 0);
  if (seed) p.seed = *seed;
  if (duration) {
    p.duration = static_cast<float>(*duration);
    if (p.duration > 0.0f) p.flags |= kPrefUseWantedDuration;
  }
  return p;
}

std::vector<std::string> UnreadablePictures(const Project& project) {
  std::vector<std::string> lines;
  for (const MediaItem& m : project.media) {
    if (m.type != VX_SOURCE_TYPE_IMAGE) continue;
    const std::string problem = PictureProblem(m.file);
    if (!problem.empty()) lines.push_back("cannot read the picture '" + m.file + "': " + problem + "; its cut stays black");
  }
  return lines;
}

std::string WhatAMovieLacks(const Project& project) {
  std::vector<std::string> lacks;
  bool music = false, media = false;
  for (const MediaItem& m : project.media) {
    if (m.type == VX_SOURCE_TYPE_MUSIC) {
      music = true;
      if (!(m.music.tempo > 0.0f))
        lacks.push_back("the music '" + m.file + "' has " + (m.music.beats.times.empty() ? "no tempo or beats" : "beats but no tempo"));
    } else if (m.type == VX_SOURCE_TYPE_IMAGE || (m.type == VX_SOURCE_TYPE_VIDEO && HasUsableFootage(m))) {
      media = true;
    }
  }
  if (!music) lacks.insert(lacks.begin(), "no music");
  if (!media) lacks.push_back("no usable media (no picture, and no footage longer than 0.11 s)");
  std::string text;
  for (const std::string& l : lacks) text += (text.empty() ? "" : "; ") + l;
  return text;
}
