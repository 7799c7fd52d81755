#include "host/tool/ProjectCommands.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "host/Host.h"
#include "host/tool/ProjectCheck.h"
#include "interfaces/PreferenceFlags.h"

namespace {

// printf into a string as long as the text needs: a number may print hundreds of digits.
__attribute__((format(printf, 1, 2))) std::string Format(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string out;
  if (length > 0) {
    out.resize(static_cast<size_t>(length) + 1);
    std::vsnprintf(out.data(), out.size(), format, again);
    out.resize(static_cast<size_t>(length));
  }
  va_end(again);
  return out;
}

void PrintMedia(const Project& p) {
  int videos = 0, pictures = 0, music = 0, audio = 0;
  float footage = 0.0f, musicLength = 0.0f;
  for (const MediaItem& m : p.media) {
    switch (m.type) {
      case VX_SOURCE_TYPE_VIDEO:
        ++videos;
        footage += m.range.end - m.range.start;
        break;
      case VX_SOURCE_TYPE_IMAGE: ++pictures; break;
      case VX_SOURCE_TYPE_MUSIC:
        // As for the clips: the part of the track in use.
        ++music;
        musicLength += m.range.end - m.range.start;
        break;
      case VX_SOURCE_TYPE_AUDIO: ++audio; break;
      default: break;
    }
  }
  std::cout << Format("%s: %s (%.2f s), %s, %s (%.2f s), %d audio\n", p.file.c_str(),
                      Count(videos, "video clip").c_str(), footage, Count(pictures, "picture").c_str(),
                      Count(music, "music track").c_str(), musicLength, audio);
  // The size the movie is laid out at, when the timeline cannot hold the size asked.
  const ULONG width = p.videoFormat.width, height = p.videoFormat.height;
  std::string size = LaidOutSize(width, height, LaidOutSide(width), LaidOutSide(height));
  size = size.empty() ? Format("%ux%u at", width, height) : size + ";";
  std::cout << Format("output: %s %.2f fps, %u Hz, %s, %u bit\n", size.c_str(), p.videoFormat.frameRate,
                      p.audioFormat.sampleRate, Count(p.audioFormat.channel, "channel").c_str(),
                      p.audioFormat.sampleSize);
}

// The preferences the host hands a style, and what they make of the music and the movie's length.
void PrintPreferences(const Project& p) {
  const UserPreferences prefs = HostPreferences(p.preferences, std::nullopt, std::nullopt);
  std::cout << Format("preferences: duration %.2f s, shuffle %.2f, seed %u, flags 0x%X%s\n", prefs.duration,
                      prefs.shuffle, prefs.seed, prefs.flags,
                      prefs.flagsGiven ? "" : " (the host's choice: the file gives no flags)");
  // A style sets the music's length to the movie's own before it lays it, so the project's music
  // duration does not reach the movie; the tracks repeat only in a movie longer than they are,
  // which only flag 0x100 lets a style make.
  const bool laid = prefs.flags & kPrefComposeMusic;
  std::string musicDuration;
  if (p.musicDuration >= 0.0f)
    musicDuration = Format("; its duration %.2f s changes nothing%s", p.musicDuration,
                           laid ? ": the style lays the music over the movie's length, repeating it only when flag "
                                  "0x100 lets the movie outlast it"
                                : "");
  // Without the music, the only sound a movie has is that of the clips marked as having their own
  // ("sync"): a style lays it under each clip it uses.
  const bool clipsHaveSound = std::any_of(p.media.begin(), p.media.end(), [](const MediaItem& m) {
    return m.type == VX_SOURCE_TYPE_VIDEO && m.hasSync;
  });
  std::cout << (laid             ? "music: laid by the style (flag 0x1)"
                : clipsHaveSound ? "music: not laid, the movie has only the clips' own sound (flag 0x1 is clear)"
                                 : "music: not laid, the movie is silent (flag 0x1 is clear)")
            << musicDuration << "\n";
  if (!(prefs.flags & kPrefUseWantedDuration)) {
    std::cout << (prefs.duration > 0.0f ? "length: the style's default; the duration is not used (flag 0x2 is clear)\n"
                                        : "length: the style's default\n");
  } else if (prefs.duration > 0.0f) {
    // Which durations a style offers depends on the style: vxhost details tells them.
    std::cout << Format("length: %.2f s asked (flag 0x2); a style keeps it within the durations it offers the project "
                        "(vxhost details --style S --project FILE)\n",
                        prefs.duration);
  } else {
    std::cout << "length: the style's default (no duration asked)\n";
  }
}

int ShowProject(const std::string& file) {
  std::unique_ptr<Host> host = OpenProject(file);
  const Project& p = host->GetProject();
  for (const std::string& line : UnreadablePictures(p)) Warn(line);
  for (const std::string& line : UnusedStatements(p)) Warn(line);
  if (const std::string lacks = WhatAMovieLacks(p); !lacks.empty()) Warn("no style can make a movie of it: " + lacks);
  PrintMedia(p);
  PrintPreferences(p);
  return kExitDone;
}

}  // namespace

void AddProjectCommands(CLI::App& app, ToolContext& context) {
  auto* cmd = app.add_subcommand("project", "Read a project file as the host does and summarise it");
  auto file = std::make_shared<std::string>();
  cmd->add_option("FILE", *file, "The project file (JSON)")->required();
  cmd->callback([file, &context] { context.exitCode = ShowProject(*file); });
}
