/*
 * Builds a host from a project file or text and totals the references it has handed out; its
 * members are made control, session, application object, each from the one before.
 */
#include "host/Host.h"

#include "host/ProjectReader.h"

std::unique_ptr<Host> Host::Open(const std::string& projectFile, const std::function<void()>& checkpoint) {
  return std::make_unique<Host>(ProjectReader::ReadFile(projectFile, checkpoint));
}

std::unique_ptr<Host> Host::FromText(const std::string& text, const std::string& name, const std::string& baseFolder) {
  return std::make_unique<Host>(ProjectReader::Parse(text, name, baseFolder));
}

Host::Host(const Project& project)
    : control_(std::make_shared<HostControl>()),
      session_(std::make_shared<HostSession>(project, control_)),
      app_(new HostAppInfo(session_)) {}

Host::~Host() = default;

int Host::Outstanding() const {
  int n = control_->Outstanding();
  // Each COM count includes the host's own reference, hence the minus one.
  n += static_cast<int>(app_->RefCount()) - 1;
  n += static_cast<int>(app_->MediaData()->RefCount()) - 1;
  for (const auto& s : session_->Sources()) n += static_cast<int>(s->RefCount()) - 1;
  return n;
}
