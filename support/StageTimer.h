// Marks the inner stages of a long engine step so that a measuring program can time them. A stage
// is a StageScope around a block; the process's listener, when one is set, hears its beginning
// and its end on the thread that runs the block. With no listener a scope costs one atomic load.
//
//   { utils::StageScope stage("placement"); ... }
#pragma once

namespace utils {

class StageListener {
 public:
  virtual void StageBegun(const char* name) = 0;
  virtual void StageEnded(const char* name) = 0;

 protected:
  ~StageListener() = default;
};

// The listener of the process; null for none. Set and cleared while no stage runs; the caller
// keeps it alive while it is set.
void SetStageListener(StageListener* listener);
StageListener* GetStageListener();

class StageScope {
 public:
  explicit StageScope(const char* name) : listener_(GetStageListener()), name_(name) {
    if (listener_) listener_->StageBegun(name_);
  }
  ~StageScope() {
    if (listener_) listener_->StageEnded(name_);
  }
  StageScope(const StageScope&) = delete;
  StageScope& operator=(const StageScope&) = delete;

 private:
  StageListener* listener_;
  const char* name_;
};

}  // namespace utils
