#include "host/tool/ProjectCommands.h"

#include <cstdarg>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "host/Host.h"
#include "host/ProjectError.h"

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

int ShowProject(const std::string& file) {
  std::unique_ptr<Host> host;
  try {
    host = Host::Open(file);
  } catch (const std::exception& e) {
    std::cerr << "vxhost: " << e.what() << "\n";
    return 1;
  }
  const Project& p = host->GetProject();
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
  std::cout << Format("preferences: duration %.1f s, shuffle %.2f, seed %u, flags 0x%X\n", p.preferences.duration,
                      p.preferences.shuffle, p.preferences.seed, p.preferences.flags);
  return 0;
}

}  // namespace

void AddProjectCommands(CLI::App& app, ToolContext& context) {
  auto* cmd = app.add_subcommand("project", "read a project file as the host does and summarise it");
  auto file = std::make_shared<std::string>();
  cmd->add_option("FILE", *file, "the project file (JSON)")->required();
  cmd->callback([file, &context] { context.exitCode = ShowProject(*file); });
}
