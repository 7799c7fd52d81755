// What tests (and the host tool) see of the host's objects: every call counted by name
// ("IVXAppInfo::GetMediaData", "IVideoData::GetSlices"), failures injected into chosen calls,
// interfaces refused by QueryInterface, and a ledger of the analysis objects given out and
// given back. One control is shared by every object of one host; it is thread-safe.
//
// An injected failure makes a COM method answer the given HRESULT without doing anything, and an
// analysis method that hands out an object give null instead; other analysis methods cannot fail.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/Com.h"

class HostControl {
 public:
  // Counts the call and answers the failure injected for it, or S_OK.
  HRESULT Enter(std::string_view call);

  // How many times the call was made.
  int Calls(std::string_view call) const;
  // Every call since logging was turned on, in order. Off by default: a long construction makes
  // many calls.
  void SetLogging(bool on);
  std::vector<std::string> CallLog() const;
  void ClearCalls();

  // Makes the call fail with `hr`: from now on every time (nth = 0), or only the nth call from
  // now (1 = the next one).
  void FailCall(const std::string& call, HRESULT hr = E_FAIL, int nth = 0);
  // Ends every injected failure and interface refusal.
  void ClearFailures();

  // Runs `action` once, at the nth call of `call` from now (1 = the next one), on the thread that
  // makes the call, after counting it and before the call does its work; no lock of the control
  // is held while it runs. A later OnCall for the same call replaces it; ClearActions ends all.
  void OnCall(const std::string& call, int nth, std::function<void()> action);
  void ClearActions();

  // QueryInterface for this interface answers E_NOINTERFACE on every host object.
  void RefuseInterface(const IID& iid);
  bool IsRefused(const IID& iid) const;

  // Ledger of analysis objects by interface name ("IVideoData", ...).
  void NoteGiven(std::string_view kind);
  void NoteReleased(std::string_view kind);
  // A Release beyond the references given out: recorded, never acted on.
  void NoteOverRelease(std::string_view kind);
  int Given(std::string_view kind) const;
  int Released(std::string_view kind) const;
  int OverReleases() const;
  // Objects given out and not yet given back, over all kinds.
  int Outstanding() const;

 private:
  struct Failure {
    HRESULT hr;
    int nth;  // 0: always
    int seen = 0;
  };
  mutable std::mutex mutex_;
  std::map<std::string, int, std::less<>> calls_;
  std::vector<std::string> log_;
  bool logging_ = false;
  std::map<std::string, Failure, std::less<>> failures_;
  struct Action {
    int nth;
    int seen = 0;
    std::function<void()> run;
  };
  std::map<std::string, Action, std::less<>> actions_;
  std::vector<IID> refused_;
  std::map<std::string, int, std::less<>> given_;
  std::map<std::string, int, std::less<>> released_;
  int overReleases_ = 0;
};
