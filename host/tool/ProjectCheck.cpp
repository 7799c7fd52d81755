#include "host/tool/ProjectCheck.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

#include "construction/VideoVirtualSrc.h"
#include "host/ExceptionText.h"
#include "host/tool/ToolCommand.h"
#include "interfaces/PreferenceFlags.h"
#include "platform/imaging/Imaging.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Files.h"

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
  imaging::ImageStatus read = imaging::ImageStatus::Ok;
  try {
    read = imaging::ReadPictureSize(path, &width, &height);
  } catch (const std::bad_alloc&) {
    throw ToolFailure{"out of memory while the picture '" + PrintableText(path) + "' was read"};
  } catch (const imaging::ResourceRefused& e) {
    throw ToolFailure{std::string(e.Shortage()) + " while the picture '" + PrintableText(path) + "' was read"};
  }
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

std::unique_ptr<Host> OpenProject(const std::string& file, const std::function<void()>& checkpoint) {
  // Why the file cannot be opened, in the reader's form of message; a folder is left to the
  // reader. A FIFO or a device is never opened: nothing would come of it but a wait.
  const auto cannotOpen = [&file](const std::string& why) {
    return ToolFailure{file + ": at file: cannot be opened: " + why};
  };
  struct stat s{};
  if (::stat(file.c_str(), &s) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) throw cannotOpen("it does not exist");
    if (errno == EACCES) throw cannotOpen("it may not be read (permission denied)");
    throw cannotOpen(std::strerror(errno));
  }
  if (!S_ISDIR(s.st_mode)) {
    if (!S_ISREG(s.st_mode)) throw cannotOpen("it is not a regular file");
    if (::access(file.c_str(), R_OK) != 0)
      throw cannotOpen(errno == EACCES ? "it may not be read (permission denied)" : std::strerror(errno));
  }
  try {
    return Host::Open(file, checkpoint);
  } catch (const std::exception& e) {
    throw ToolFailure{ExceptionText(e)};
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

std::vector<std::string> UnreadablePictures(const Project& project, const std::function<void()>& checkpoint) {
  std::vector<std::string> lines;
  for (const MediaItem& m : project.media) {
    if (m.type != VX_SOURCE_TYPE_IMAGE) continue;
    if (checkpoint) checkpoint();
    const std::string problem = PictureProblem(m.file);
    if (!problem.empty())
      lines.push_back("cannot read the picture '" + PrintableText(m.file) + "': " + problem + "; its cut stays black");
  }
  return lines;
}

std::vector<std::string> UnusedStatements(const Project& project) {
  std::vector<std::string> lines;
  for (const MediaItem& m : project.media) {
    if (m.type == VX_SOURCE_TYPE_AUDIO) {
      lines.push_back("the audio item '" + PrintableText(m.file) + "' is not used: the styles take no audio items");
    } else if (m.type != VX_SOURCE_TYPE_IMAGE && m.rotation != 0.0) {
      const char* kind = m.type == VX_SOURCE_TYPE_VIDEO ? "video clip" : "music track";
      // The angle in full (a rotation need not be whole): the shortest text that reads back as it.
      char degrees[32];
      const std::to_chars_result written = std::to_chars(degrees, degrees + sizeof degrees, m.rotation);
      lines.push_back("the rotation of the " + std::string(kind) + " '" + PrintableText(m.file) + "' (" +
                      std::string(degrees, written.ptr) + " degrees) is not used: the styles turn pictures only");
    }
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
        lacks.push_back("the music '" + PrintableText(m.file) + "' has " +
                        (m.music.beats.times.empty() ? "no tempo or beats" : "beats but no tempo"));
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

ULONG LaidOutSide(ULONG asked) { return asked > kTimelineMaxSide ? kTimelineMaxSide : asked; }

std::string LaidOutSize(ULONG askedWidth, ULONG askedHeight, ULONG laidWidth, ULONG laidHeight) {
  if (askedWidth == laidWidth && askedHeight == laidHeight) return "";
  char text[160];
  std::snprintf(text, sizeof text, "%ux%u asked, laid out at %ux%u: the timeline holds at most %u per side",
                static_cast<unsigned>(askedWidth), static_cast<unsigned>(askedHeight), static_cast<unsigned>(laidWidth),
                static_cast<unsigned>(laidHeight), static_cast<unsigned>(kTimelineMaxSide));
  return text;
}

std::string ScratchFolderProblem(const std::string& styleSays) {
  std::string folder = TempFolder();
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const char* named = std::getenv("TMPDIR");
  const bool fromTmpdir = named && *named;
  const std::string hint = fromTmpdir ? "" : "; TMPDIR can name another folder";
  // The style names the system's reason after the folder when a call on the file failed: that is
  // the cause, and looking at the folder now could only guess it.
  // A file-size limit is the process's own, and follows it into any other folder.
  // The style's words reach the host made printable, and so is the folder's name here.
  const std::string shown = PrintableText(folder);
  if (styleSays.find("'" + shown + "': ") != std::string::npos) {
    const bool sizeLimit = styleSays.ends_with(std::string(": ") + std::strerror(EFBIG));
    return sizeLimit ? styleSays : styleSays + hint;
  }
  std::string why;
  struct stat s{};
  if (::stat(folder.c_str(), &s) != 0) {
    why = errno == ENOENT ? "it does not exist" : std::string("it cannot be looked at (") + std::strerror(errno) + ")";
  } else if (!S_ISDIR(s.st_mode)) {
    why = "it is not a folder";
  } else if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    why = "it cannot be written (" + std::string(std::strerror(errno)) + ")";
  } else {
    char free[96];
    std::snprintf(free, sizeof free, "too little free space (%.0f MB free)",
                  static_cast<double>(FreeBytesAvailable(folder).value_or(0)) / 1e6);
    why = free;
  }
  const std::string what = styleSays.empty()
                               ? "no room for the placement's scratch file in the temporary folder '" + shown + "'"
                               : styleSays;
  return what + ": " + why + hint;
}

std::string Count(long long n, const std::string& noun, const std::string& plural) {
  return std::to_string(n) + " " + (n == 1 ? noun : plural.empty() ? noun + "s" : plural);
}
