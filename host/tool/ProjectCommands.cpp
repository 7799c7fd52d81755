#include "host/tool/ProjectCommands.h"

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "host/Host.h"
#include "host/ProjectError.h"

namespace {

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
  char line[256];
  std::snprintf(line, sizeof line, "%s: %d video clips (%.1f s), %d pictures, %d music tracks (%.1f s), %d audio\n",
                p.file.c_str(), videos, footage, pictures, music, musicLength, audio);
  std::cout << line;
  std::snprintf(line, sizeof line, "output: %ux%u at %.2f fps, %u Hz, %u channels, %u bit\n", p.videoFormat.width,
                p.videoFormat.height, p.videoFormat.frameRate, p.audioFormat.sampleRate, p.audioFormat.channel,
                p.audioFormat.sampleSize);
  std::cout << line;
  std::snprintf(line, sizeof line, "preferences: duration %.1f s, shuffle %.2f, seed %u, flags 0x%X\n",
                p.preferences.duration, p.preferences.shuffle, p.preferences.seed, p.preferences.flags);
  std::cout << line;
  return 0;
}

}  // namespace

void AddProjectCommands(CLI::App& app, ToolContext& context) {
  auto* cmd = app.add_subcommand("project", "read a project file as the host does and summarise it");
  auto file = std::make_shared<std::string>();
  cmd->add_option("FILE", *file, "the project file (JSON)")->required();
  cmd->callback([file, &context] { context.exitCode = ShowProject(*file); });
}
