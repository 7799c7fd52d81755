// The host's progress sink: records every (progress, total) event a style fires, from any thread.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "host/HostControl.h"
#include "interfaces/vxstyle.h"

class StyleEventSink : public ComObject<StyleEventSink, IVXStyleEvent> {
 public:
  using Event = std::pair<LONG, LONG>;  // (progress, total)

  explicit StyleEventSink(std::shared_ptr<HostControl> control = std::make_shared<HostControl>());

  // The style passes the current progress first and the total second.
  HRESULT Fire(LONG eventID, LONG progress) override;

  std::vector<Event> Events() const;
  // Called after each event is recorded, on the thread that fired it.
  void OnEvent(std::function<void(LONG, LONG)> callback);

 private:
  std::shared_ptr<HostControl> control_;
  mutable std::mutex mutex_;
  std::vector<Event> events_;
  std::function<void(LONG, LONG)> callback_;
};
