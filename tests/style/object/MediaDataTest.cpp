// What the style takes from the host before a construction: the seed of the random generator,
// the duration given to the music analysis, the preference flags and the shuffle amount.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include "StyleFixture.h"

namespace style::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Checks what the style reads from the host's application and preference objects: the seed and how
// it reseeds the platform's generator, the duration handed to the music, the shuffle amount, the
// flags and the reference durations, along with the cases where the host gives no object or a call
// fails. Tests drive the style either through Construct and UpdateStyleData on styleItf or through
// obj's Call helpers, and steer the host through Session().Preferences() and Control()'s injected
// failures. NoMediaApp forwards every call to the host's HostAppInfo except GetMediaData.
class MediaData : public StyleFixture {};

// An application object whose GetMediaData succeeds without giving an object; everything else is
// the host's.
class NoMediaApp : public ComObject<NoMediaApp, IVXAppInfo, IVXUserPrefs> {
 public:
  explicit NoMediaApp(HostAppInfo* host) : host_(host) {}
  HRESULT GetDataDllVersion(LONG* v) override { return host_->GetDataDllVersion(v); }
  HRESULT SetupMediaData() override { return host_->SetupMediaData(); }
  HRESULT ResetCache() override { return host_->ResetCache(); }
  HRESULT GetRefMusicDuration(float* d) override { return host_->GetRefMusicDuration(d); }
  HRESULT GetRefVideoDuration(float* d) override { return host_->GetRefVideoDuration(d); }
  // Success without an object: S_FALSE with a null out pointer.
  HRESULT GetMediaData(IVXMediaData** out) override {
    *out = nullptr;
    return S_FALSE;
  }
  HRESULT GetVideoVXRQVersion(LONG* v) override { return host_->GetVideoVXRQVersion(v); }
  HRESULT GetMusicVXRQVersion(LONG* v) override { return host_->GetMusicVXRQVersion(v); }
  HRESULT GetDuration(float* d) override { return host_->GetDuration(d); }
  HRESULT GetShuffle(double* s) override { return host_->GetShuffle(s); }
  HRESULT GetSeed(ULONG* s) override { return host_->GetSeed(s); }
  HRESULT GetFlags(ULONG* f) override { return host_->GetFlags(f); }

 private:
  HostAppInfo* host_;
};

TEST_F(MediaData, SeedIsReducedAndSeedsTheGenerator) {
  struct Case {
    ULONG hostSeed;
    ULONG stored;
    std::uint32_t generatorSeed;  // (stored x 1000000) mod 65535
  };
  // 7000000 = 106 x 65535 + 53290; 234000000 = 3570 x 65535 + 40050;
  // 999000000 = 15243 x 65535 + 49995; 295000000 = 4501 x 65535 + 26965.
  for (const Case& c : {Case{7, 7, 53290}, Case{1234, 234, 40050}, Case{0, 0, 0}, Case{999, 999, 49995},
                        Case{4294967295u, 295, 26965}}) {
    SCOPED_TRACE(c.hostSeed);
    host->Session().Preferences().seed = c.hostSeed;
    // The generator is set to a known state before each run, so the state seen at construction can
    // only come from the style.
    crt::SetRandState(12345);
    ASSERT_EQ(Construct(), S_OK);
    EXPECT_EQ(obj->Seed(), c.stored);
    EXPECT_EQ(obj->randStateAtConstruct, c.generatorSeed);
  }
  // The generator draws the platform's sequence from there.
  host->Session().Preferences().seed = 7;
  // Preparing again with host seed 7 seeds the generator with 53290 before the draw.
  ASSERT_EQ(obj->CallPrepareMediaData(host->AppInfo()), S_OK);
  // 53290 x 214013 + 2531011 = 11407283781, mod 2^32 = 2817349189; bits 16 .. 30 give 10221.
  EXPECT_EQ(crt::rand(), 10221);
}

// The music analysis receives the duration: the user's wanted one (clamped) with bit 0x2, else
// the default. The scripted durations are 5 .. 60 s with a default of 42 s.
TEST_F(MediaData, DurationGivenToTheMusic) {
  struct Case {
    const char* what;
    ULONG flags;
    float wanted;
    bool wantedFails;
    float duration;
  };
  // Traced: 2 is raised to the minimum 5, 600 is cut to the maximum 60, a cleared bit gives the
  // default 42 whatever is wanted, and a failing GetDuration also falls back to 42.
  for (const Case& c : {Case{"wanted within the range", 0x2, 30.0f, false, 30.0f},
                        Case{"wanted below the minimum", 0x2, 2.0f, false, 5.0f},
                        Case{"wanted above the maximum", 0x2, 600.0f, false, 60.0f},
                        Case{"without bit 0x2 the default", 0x0, 2.0f, false, 42.0f},
                        Case{"wanted not available", 0x2, 30.0f, true, 42.0f}}) {
    SCOPED_TRACE(c.what);
    // Failures are cleared on each pass so the last case's failure does not reach the next one.
    host->Control().ClearFailures();
    host->Session().Preferences().flags = c.flags;
    host->Session().Preferences().duration = c.wanted;
    if (c.wantedFails) host->Control().FailCall("IVXUserPrefs::GetDuration", E_FAIL);
    ASSERT_EQ(Construct(), S_OK);
    EXPECT_EQ(host->Session().MusicDuration(), c.duration);
  }
  float minimum = 0, maximum = 0, standard = 0;
  // After the constructions GetDurations reports the scripted minimum, maximum and default.
  EXPECT_EQ(styleItf->GetDurations(&minimum, &maximum, &standard), S_OK);
  EXPECT_EQ(minimum, 5.0f);
  EXPECT_EQ(maximum, 60.0f);
  EXPECT_EQ(standard, 42.0f);
}

TEST_F(MediaData, NoMediaDataObjectLeavesEverythingAsItWas) {
  ComPtr<NoMediaApp> app(new NoMediaApp(host->App()));
  host->Session().Preferences().seed = 7;
  crt::SetRandState(12345);
  // The S_FALSE passes through and nothing after GetMediaData runs: the generator keeps its state,
  // the seed stays 0, no music is held, and GetSeed and GetDuration are never called.
  EXPECT_EQ(obj->CallPrepareMediaData(app.Get()), S_FALSE);
  EXPECT_EQ(crt::RandState(), 12345u);
  EXPECT_EQ(obj->Seed(), 0u);
  EXPECT_EQ(obj->HeldMusic(), nullptr);
  EXPECT_EQ(host->Control().Calls("IVXUserPrefs::GetSeed"), 0);
  EXPECT_EQ(host->Control().Calls("IVXUserPrefs::GetDuration"), 0);

  // The construction goes ahead on empty holders.
  EXPECT_EQ(styleItf->ConstructVexal(app.Get(), nullptr), S_OK);
  EXPECT_EQ(obj->constructCalls, 1);
  EXPECT_EQ(obj->musicAtConstruct, nullptr);
}

TEST_F(MediaData, WithoutMusicTheDurationIsSilent) {
  // For this project the music gets SetSilentDuration once with the default 42 s, and SetDuration
  // is never called.
  OpenHost(kSilentProject);
  ASSERT_EQ(Construct(), S_OK);
  EXPECT_EQ(host->Control().Calls("IMusicData::SetDuration"), 0);
  EXPECT_EQ(host->Control().Calls("IMusicData::SetSilentDuration"), 1);
  EXPECT_EQ(host->Session().MusicDuration(), 42.0f);
}

TEST_F(MediaData, DurationsBeforeAndAfterUpdate) {
  // The -1 presets show zeros are written before any UpdateStyleData.
  float minimum = -1, maximum = -1, standard = -1;
  EXPECT_EQ(styleItf->GetDurations(&minimum, &maximum, &standard), S_OK);
  EXPECT_EQ(minimum, 0.0f);
  EXPECT_EQ(maximum, 0.0f);
  EXPECT_EQ(standard, 0.0f);

  // UpdateStyleData starts from 5 .. 59999 s every time.
  obj->scriptedMax = std::numeric_limits<float>::max();
  EXPECT_EQ(styleItf->UpdateStyleData(host->AppInfo()), S_OK);
  EXPECT_EQ(styleItf->GetDurations(&minimum, &maximum, nullptr), S_OK);
  EXPECT_EQ(minimum, 5.0f);
  EXPECT_EQ(maximum, 59999.0f);
  // All three pointers may be null.
  EXPECT_EQ(styleItf->GetDurations(nullptr, nullptr, nullptr), S_OK);

  // A failure of the durations does not fail UpdateStyleData.
  obj->durationsResult = E_FAIL;
  EXPECT_EQ(styleItf->UpdateStyleData(host->AppInfo()), S_OK);
  // A null application object answers E_POINTER and keeps the one stored by the earlier call.
  EXPECT_EQ(styleItf->UpdateStyleData(nullptr), E_POINTER);
  EXPECT_EQ(obj->AppInfo(), host->AppInfo());
}

TEST_F(MediaData, ShuffleAmountFromTheHost) {
  struct Case {
    double host;
    std::vector<float> given;
  };
  // Traced: exactly -1.0 hands on no amount, 1.7 is cut to 1, -0.2 and -1.5 are raised to 0, and
  // values from 0 to 1 pass unchanged; GetShuffle reports 0 in every case.
  for (const Case& c : {Case{-1.0, {}}, Case{1.7, {1.0f}}, Case{-0.2, {0.0f}}, Case{0.3, {0.3f}}, Case{-1.5, {0.0f}},
                        Case{1.0, {1.0f}}}) {
    SCOPED_TRACE(c.host);
    obj->shuffleAmounts.clear();
    // Bit 0x400 makes UpdateStyleData ask the host for its shuffle.
    host->Session().Preferences().flags = 0x400;
    host->Session().Preferences().shuffle = c.host;
    ASSERT_EQ(styleItf->UpdateStyleData(host->AppInfo()), S_OK);
    EXPECT_EQ(obj->shuffleAmounts, c.given);
    double reported = -5;
    EXPECT_EQ(styleItf->GetShuffle(&reported), S_OK);
    EXPECT_EQ(reported, 0.0);
  }

  // Without bit 0x400 the host's shuffle is never asked for.
  obj->shuffleAmounts.clear();
  host->Control().ClearCalls();
  host->Session().Preferences().flags = 0x2;
  ASSERT_EQ(styleItf->UpdateStyleData(host->AppInfo()), S_OK);
  ASSERT_EQ(Construct(), S_OK);
  EXPECT_EQ(host->Control().Calls("IVXUserPrefs::GetShuffle"), 0);
  EXPECT_THAT(obj->shuffleAmounts, IsEmpty());
}

TEST_F(MediaData, ReferenceDurationsAreZeroWhenTheirCallFails) {
  struct Case {
    const char* failing;
    HRESULT result;
    float video, music;
  };
  const float hostVideo = 10.0f, hostMusic = 60.0f;  // the project's clip and music track
  // Each failing call sets only its own duration to 0 and its code is the result.
  for (const Case& c : {Case{"", S_OK, hostVideo, hostMusic},
                        Case{"IVXAppInfo::GetRefVideoDuration", E_ACCESSDENIED, 0.0f, hostMusic},
                        Case{"IVXAppInfo::GetRefMusicDuration", E_HANDLE, hostVideo, 0.0f}}) {
    SCOPED_TRACE(c.failing);
    host->Control().ClearFailures();
    if (*c.failing) host->Control().FailCall(c.failing, c.result);
    float video = -1, music = -1;
    EXPECT_EQ(ScriptedStyle::CallReadReferenceDurations(host->AppInfo(), &video, &music), c.result);
    EXPECT_EQ(video, c.video);
    EXPECT_EQ(music, c.music);
  }
  host->Control().ClearFailures();
  host->Control().FailCall("IVXAppInfo::GetRefVideoDuration", E_ACCESSDENIED);
  host->Control().FailCall("IVXAppInfo::GetRefMusicDuration", E_HANDLE);
  // With both calls failing, the video call's code is returned while music is still set to 0, so
  // the music duration is read even after the video call fails.
  float video = -1, music = -1;
  EXPECT_EQ(ScriptedStyle::CallReadReferenceDurations(host->AppInfo(), &video, &music), E_ACCESSDENIED);
  EXPECT_EQ(music, 0.0f);
  EXPECT_EQ(ScriptedStyle::CallReadReferenceDurations(nullptr, &video, &music), E_POINTER);
}

TEST_F(MediaData, FailingPreferenceCallsAnswerTheirCode) {
  // 0x402 sets both bits read here, 0x2 and 0x400; before UpdateStyleData has stored an
  // application object, reading the preferences answers E_POINTER.
  host->Session().Preferences().flags = 0x402;
  ASSERT_EQ(obj->CallReadUserPrefs(), E_POINTER) << "no application object yet";
  ASSERT_EQ(styleItf->UpdateStyleData(host->AppInfo()), S_OK);
  EXPECT_EQ(obj->Flags(), 0x402u);

  // The last argument limits the failure to one call, so the call at the end of the test succeeds.
  host->Control().FailCall("IVXUserPrefs::GetShuffle", E_ACCESSDENIED, 1);
  // GetShuffle is asked because bit 0x400 is set, and its failure becomes the result.
  EXPECT_EQ(obj->CallReadUserPrefs(), E_ACCESSDENIED);

  // The host now says 0, but GetFlags fails once, so 0x402 stays until the next successful read
  // brings in 0.
  host->Session().Preferences().flags = 0x0;
  host->Control().FailCall("IVXUserPrefs::GetFlags", E_HANDLE, 1);
  EXPECT_EQ(obj->CallReadUserPrefs(), E_HANDLE);
  EXPECT_EQ(obj->Flags(), 0x402u) << "a failed call leaves the flags as they were";
  EXPECT_EQ(obj->CallReadUserPrefs(), S_OK);
  EXPECT_EQ(obj->Flags(), 0x0u);
}

}  // namespace
}  // namespace style::test
