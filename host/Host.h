// One host: the application's objects built from a project, ready to hand to a style.
//
//   auto host = Host::Open("examples/holiday/project.json");   // throws ProjectError
//   style->ConstructVexal(host->AppInfo(), nullptr);
//   host->Control().FailCall("IVXMediaData::GetVideoDPHandle", E_FAIL);
//   EXPECT_EQ(host->Outstanding(), 0);
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "host/HostAppInfo.h"
#include "host/HostControl.h"
#include "host/HostSession.h"
#include "host/Project.h"

class Host {
 public:
  // Reads and checks a project file; a bad one throws ProjectError and builds nothing.
  // `checkpoint` is called now and then while the file is read (ProjectReader::Checkpoint).
  static std::unique_ptr<Host> Open(const std::string& projectFile, const std::function<void()>& checkpoint = {});
  // The same from a project text; relative media paths are resolved against `baseFolder`.
  static std::unique_ptr<Host> FromText(const std::string& text, const std::string& name = "project",
                                        const std::string& baseFolder = "");

  explicit Host(const Project& project);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  const Project& GetProject() const { return session_->GetProject(); }
  // The application object; the host keeps its own reference (AddRef to keep one beyond the host).
  IVXAppInfo* AppInfo() const { return app_.Get(); }
  HostAppInfo* App() const { return app_.Get(); }
  HostMediaData* MediaData() const { return app_->MediaData(); }
  HostSession& Session() const { return *session_; }
  HostControl& Control() const { return *control_; }
  const std::shared_ptr<HostControl>& SharedControl() const { return control_; }

  // References given out and not yet given back: analysis objects, plus COM references to the
  // application object, the media data object and the sources beyond the host's own.
  int Outstanding() const;

 private:
  std::shared_ptr<HostControl> control_;
  std::shared_ptr<HostSession> session_;
  ComPtr<HostAppInfo> app_;
};
