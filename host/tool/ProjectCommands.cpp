#include "host/tool/ProjectCommands.h"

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
        ++music;
        musicLength += m.duration;
        break;
      case VX_SOURCE_TYPE_AUDIO: ++audio; break;
      default: break;
    }
  }
  std::cout << Format("%s: %d video clips (%.1f s), %d pictures, %d music tracks (%.1f s), %d audio\n", p.file.c_str(),
                      videos, footage, pictures, music, musicLength, audio);
  std::cout << Format("output: %ux%u at %.2f fps, %u Hz, %u channels, %u bit\n", p.videoFormat.width,
                      p.videoFormat.height, p.videoFormat.frameRate, p.audioFormat.sampleRate, p.audioFormat.channel,
                      p.audioFormat.sampleSize);
}

// The preferences the host hands a style, and what they make of the music and the movie's length.
void PrintPreferences(const Project& p) {
  const UserPreferences prefs = HostPreferences(p.preferences, std::nullopt, std::nullopt);
  std::cout << Format("preferences: duration %.1f s, shuffle %.2f, seed %u, flags 0x%X%s\n", prefs.duration,
                      prefs.shuffle, prefs.seed, prefs.flags,
                      prefs.flagsGiven ? "" : " (the host's choice: the file gives no flags)");
  std::cout << (prefs.flags & kPrefComposeMusic ? "music: laid by the style (flag 0x1)\n"
                                                : "music: not laid, the movie is silent (flag 0x1 is clear)\n");
  if (!(prefs.flags & kPrefUseWantedDuration)) {
    std::cout << (prefs.duration > 0.0f ? "length: the style's default; the duration is not used (flag 0x2 is clear)\n"
                                        : "length: the style's default\n");
  } else if (prefs.duration > 0.0f) {
    std::cout << Format("length: %.1f s, within the durations the style offers (flag 0x2)\n", prefs.duration);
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
