// A style made for the tests: its construction is a script of steps (report progress, wait,
// request a cancel, throw), and it records what the frame around it handed over.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "framework/EngineFailure.h"
#include "framework/InsufficientDiskSpaceError.h"
#include "framework/ProgressState.h"
#include "style/StyleBase.h"
#include "style/StyleObject.h"
#include "platform/crt/Crt.h"
#include "timeline/Composition.h"
#include "timeline/SrcClip.h"
#include "timeline/Track.h"

namespace style::test {

struct Step {
  enum Kind { Report, Wait, WaitForCount, Cancel, DiskSpace, OutOfMemory, NamedOutOfMemory, EngineFault, Failure, Foreign };
  Kind kind;
  int value = 0;  // Report: the progress; Wait: milliseconds
  const std::atomic<int>* counter = nullptr;  // WaitForCount: the count to watch
};

inline Step ReportStep(int value) { return {Step::Report, value}; }
inline Step WaitStep(int ms) { return {Step::Wait, ms}; }
// Waits until `counter` has risen since the step began (a timer tick seen by a sink, say), for
// at most 20 s: the wait ends with the event, however slowly a loaded machine runs the timer.
inline Step WaitForCountStep(const std::atomic<int>& counter) { return {Step::WaitForCount, 0, &counter}; }

// The model a construction of the scripted style leaves, built the same way for comparisons.
inline void FillModel(destl::TimeLine& model) {
  destl::Composition video;
  destl::SrcClip clip("/media/beach.avi", 2.0f, 6.0f, 0.0f, 4.0f);
  clip.SetKind(destl::ClipKind::Media);
  video.AddNewTrack(destl::TrackKind::Video).AddClip(clip);
  model.AddVideoComposition(video);
  destl::Composition audio;
  destl::SrcClip music("/media/song.wav", 0.0f, 4.0f, 0.0f, 4.0f);
  music.SetKind(destl::ClipKind::Music);
  audio.AddNewTrack(destl::TrackKind::Music).AddClip(music);
  model.AddAudioComposition(audio);
}

inline const LocalizedTextEntry kTestNames[] = {{1031, "Probestil"}, {1033, "Test style"}, {0, ""}};
inline const LocalizedTextEntry kTestDescriptions[] = {{1031, "Zum Testen"}, {1033, "For the tests"}, {0, ""}};

class ScriptedStyle : public StyleBase {
 public:
  ScriptedStyle() {
    name_.SetTable(kTestNames);
    description_.SetTable(kTestDescriptions);
  }

  HRESULT Initialize() override { return S_OK; }

  // ---- Script ----
  std::vector<Step> script;
  bool fillTimeline = false;
  LONG makeStatusToSet = 0;
  // ComputeDurations narrows the maximum to this (when below it) and sets the default.
  float scriptedMax = 60.0f;
  float scriptedDefault = 42.0f;
  HRESULT durationsResult = S_OK;

  // ---- Records ----
  int constructCalls = 0;
  int computeCalls = 0;
  std::vector<float> shuffleAmounts;
  std::vector<int> storedProgress;  // after each Report step
  std::uint32_t randStateAtConstruct = 0;
  IVXAppInfo* appInfoAtConstruct = nullptr;
  ULONG flagsAtConstruct = 0;
  IMusicData* musicAtConstruct = nullptr;
  IVideoData* videoAtConstruct = nullptr;
  bool timelineGiven = false;

  // ---- Views of the protected state ----
  ULONG Seed() const { return seed_; }
  ULONG Flags() const { return preferenceFlags_; }
  IVXAppInfo* AppInfo() const { return appInfo_; }
  std::wstring DataPath(const wchar_t* file = nullptr) const { return GetDataPath(file); }
  bool HasTimeline() const { return timeline_ != nullptr; }
  IMusicData* HeldMusic() const { return music_.GetPointer(); }
  IVideoData* HeldVideo() const { return video_.GetPointer(); }
  HRESULT CallPrepareMediaData(IVXAppInfo* app) { return PrepareMediaData(app); }
  HRESULT CallReadUserPrefs() { return ReadUserPrefs(); }
  static HRESULT CallReadReferenceDurations(IVXAppInfo* app, float* video, float* music) {
    return ReadReferenceDurations(app, video, music);
  }

 protected:
  void SetShuffleAmount(float amount) override { shuffleAmounts.push_back(amount); }

  HRESULT ComputeDurations(IVXAppInfo*, float* minDuration, float* maxDuration, float* defaultDuration) override {
    ++computeCalls;
    (void)minDuration;
    if (*maxDuration > scriptedMax) *maxDuration = scriptedMax;
    *defaultDuration = scriptedDefault;
    return durationsResult;
  }

  void Construct(IVXAppInfo* appInfo, constr::MusicData* music, constr::VideoData* video, ULONG* flags,
                 LONG* makeStatus, destl::TimeLine* timeline) override {
    ++constructCalls;
    randStateAtConstruct = crt::RandState();
    appInfoAtConstruct = appInfo;
    flagsAtConstruct = *flags;
    musicAtConstruct = music->GetPointer();
    videoAtConstruct = video->GetPointer();
    timelineGiven = timeline != nullptr;
    if (fillTimeline) FillModel(*timeline);
    for (const Step& s : script) {
      switch (s.kind) {
        case Step::Report:
          ReportProgress(s.value, 100);
          storedProgress.push_back(LockProgressState()->Progress());
          break;
        case Step::Wait:
          std::this_thread::sleep_for(std::chrono::milliseconds(s.value));
          break;
        case Step::WaitForCount: {
          const int start = s.counter->load();
          const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
          while (s.counter->load() == start && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          break;
        }
        case Step::Cancel:
          CancelConstruction();
          break;
        case Step::DiskSpace:
          throw InsufficientDiskSpaceError("DPEngine segScoresFile");
        case Step::OutOfMemory:
          throw std::bad_alloc();
        case Step::NamedOutOfMemory:
          throw OutOfMemoryIn("out of memory while the pictures were read");
        case Step::EngineFault:
          throw EngineFailure("the placement's scratch file in the temporary folder '/tmp' was damaged while in use");
        case Step::Failure:
          throw std::runtime_error("broken analysis");
        case Step::Foreign:
          throw 42;
      }
    }
    *makeStatus = makeStatusToSet;
  }
};

using TestStyle = StyleObject<ScriptedStyle>;

}  // namespace style::test
