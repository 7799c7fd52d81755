// Reference keeping shared by the host's analysis objects. These objects are not COM objects:
// every one the host gives out is given back by one call of its Release. The host may keep a
// reference of its own (the video and music analysis and the factory live as long as the media
// data object); a Release beyond what was given out is recorded in the control and ignored, so
// a double release shows up in tests instead of corrupting memory.
#pragma once

#include <atomic>
#include <memory>
#include <string_view>

#include "host/HostControl.h"

class HostAnalysisObject {
 public:
  HostAnalysisObject(const HostAnalysisObject&) = delete;
  HostAnalysisObject& operator=(const HostAnalysisObject&) = delete;

  // Counts one more reference given out to a caller.
  void GiveOut() {
    given_.fetch_add(1, std::memory_order_relaxed);
    control_->NoteGiven(kind_);
  }

  // The host lets go of its own reference.
  void DropHostReference() {
    hostHeld_ = false;
    if (given_.load() == 0) Destroy();
  }

  HostControl& Control() const { return *control_; }

 protected:
  // `hostHeld`: the host keeps a reference of its own until DropHostReference.
  HostAnalysisObject(std::shared_ptr<HostControl> control, std::string_view kind, bool hostHeld)
      : control_(std::move(control)), kind_(kind), hostHeld_(hostHeld) {}
  virtual ~HostAnalysisObject() = default;
  // Deletes the whole object (each final class: `delete this`).
  virtual void Destroy() = 0;

  // The body of every Release.
  void ReleaseOnce() {
    int left = given_.load();
    while (left > 0 && !given_.compare_exchange_weak(left, left - 1)) {
    }
    if (left <= 0) {
      control_->NoteOverRelease(kind_);
      return;
    }
    control_->NoteReleased(kind_);
    if (left == 1 && !hostHeld_) Destroy();
  }

 private:
  std::shared_ptr<HostControl> control_;
  std::string_view kind_;
  std::atomic<int> given_{0};
  bool hostHeld_;
};
