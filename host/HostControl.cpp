/*
 * Keeps the per-call counts, injected failures, one-shot actions, refused interfaces and the
 * analysis-object ledger behind one mutex. The maps use std::less<> so a string_view key is looked
 * up without building a string; Bump and Lookup treat a missing key as zero.
 */
#include "host/HostControl.h"

#include <algorithm>

namespace {

int Lookup(const std::map<std::string, int, std::less<>>& m, std::string_view key) {
  auto it = m.find(key);
  return it == m.end() ? 0 : it->second;
}

void Bump(std::map<std::string, int, std::less<>>& m, std::string_view key) {
  auto it = m.find(key);
  if (it == m.end()) {
    m.emplace(std::string(key), 1);
  } else {
    ++it->second;
  }
}

}  // namespace

HRESULT HostControl::Enter(std::string_view call) {
  std::function<void()> action;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Bump(calls_, call);
    if (logging_) log_.emplace_back(call);
    // An action fires when its counter reaches nth; it is removed under the lock, so it runs once
    // even if two threads make the call.
    if (auto a = actions_.find(call); a != actions_.end() && ++a->second.seen == a->second.nth) {
      action = std::move(a->second.run);
      actions_.erase(a);
    }
  }
  // Run with no lock held, so the action may call back into the control, say FailCall, without
  // deadlock; a failure it injects for this very call applies to it, since failures are read
  // afterwards.
  if (action) action();
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = failures_.find(call);
  if (it == failures_.end()) return S_OK;
  Failure& f = it->second;
  ++f.seen;
  // For FailCall(call, E_FAIL, 2): the first Enter sees 1 and succeeds, the second sees 2 and
  // fails, the third and later succeed again, though the entry stays.
  if (f.nth == 0 || f.seen == f.nth) return f.hr;
  return S_OK;
}

int HostControl::Calls(std::string_view call) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return Lookup(calls_, call);
}

void HostControl::SetLogging(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  logging_ = on;
}

std::vector<std::string> HostControl::CallLog() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return log_;
}

void HostControl::ClearCalls() {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.clear();
  log_.clear();
}

void HostControl::FailCall(const std::string& call, HRESULT hr, int nth) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A negative nth is taken as 0, failing every call; replacing an entry restarts its count.
  failures_[call] = Failure{hr, nth < 0 ? 0 : nth};
}

void HostControl::OnCall(const std::string& call, int nth, std::function<void()> action) {
  std::lock_guard<std::mutex> lock(mutex_);
  // An nth below 1 becomes 1, the next call.
  actions_[call] = Action{nth < 1 ? 1 : nth, 0, std::move(action)};
}

void HostControl::ClearActions() {
  std::lock_guard<std::mutex> lock(mutex_);
  actions_.clear();
}

void HostControl::ClearFailures() {
  std::lock_guard<std::mutex> lock(mutex_);
  failures_.clear();
  refused_.clear();
}

void HostControl::RefuseInterface(const IID& iid) {
  std::lock_guard<std::mutex> lock(mutex_);
  refused_.push_back(iid);
}

bool HostControl::IsRefused(const IID& iid) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::find(refused_.begin(), refused_.end(), iid) != refused_.end();
}

void HostControl::NoteGiven(std::string_view kind) {
  std::lock_guard<std::mutex> lock(mutex_);
  Bump(given_, kind);
}

void HostControl::NoteReleased(std::string_view kind) {
  std::lock_guard<std::mutex> lock(mutex_);
  Bump(released_, kind);
}

void HostControl::NoteOverRelease(std::string_view) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++overReleases_;
}

int HostControl::Given(std::string_view kind) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return Lookup(given_, kind);
}

int HostControl::Released(std::string_view kind) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return Lookup(released_, kind);
}

int HostControl::OverReleases() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return overReleases_;
}

int HostControl::Outstanding() const {
  std::lock_guard<std::mutex> lock(mutex_);
  int total = 0;
  for (const auto& [kind, n] : given_) total += n;
  // Over-releases never reach released_, so they do not lower this total.
  for (const auto& [kind, n] : released_) total -= n;
  return total;
}
