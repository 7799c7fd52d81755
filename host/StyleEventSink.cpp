/*
 * Keeps every event a style fires, in firing order, and hands each one on to an optional callback,
 * with one mutex guarding both the list and the callback.
 */
#include "host/StyleEventSink.h"

StyleEventSink::StyleEventSink(std::shared_ptr<HostControl> control) : control_(std::move(control)) {}

HRESULT StyleEventSink::Fire(LONG eventID, LONG progress) {
  // When the host control refuses entry, the event is neither recorded nor passed on.
  if (HRESULT hr = control_->Enter("IVXStyleEvent::Fire"); FAILED(hr)) return hr;
  std::function<void(LONG, LONG)> callback;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.emplace_back(eventID, progress);
    // The callback is copied under the lock and called outside it, so a callback may itself call
    // Events or OnEvent without deadlocking.
    callback = callback_;
  }
  if (callback) callback(eventID, progress);
  return S_OK;
}

std::vector<StyleEventSink::Event> StyleEventSink::Events() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return events_;
}

void StyleEventSink::OnEvent(std::function<void(LONG, LONG)> callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  callback_ = std::move(callback);
}
