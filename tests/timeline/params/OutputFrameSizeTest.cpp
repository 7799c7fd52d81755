/*
 * Checks GetOutputFrameSize, which reads width and height from the timeline's first group. It
 * succeeds only for a video major type with FORMAT_VideoInfo and a format block long enough to
 * hold the bitmap header. Every other shape fails with E_POINTER and leaves both outputs as they
 * were. A timeline without groups passes on the timeline's own E_INVALIDARG, a null timeline gives
 * E_POINTER, and failures injected into GetGroup or GetMediaType come back unchanged.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/des/DesNodes.h"
#include "platform/des/Faults.h"
#include "timeline/GetOutputFrameSize.h"

namespace destl {
namespace {

// Each value names one media-type shape for the first group. MajorOnly sets only the video major
// type, with no format type and no block.
enum class Format { None, MajorOnly, Video, VideoShortBlock, AudioBlock, VideoHeaderUnderAudioType };

// A timeline whose first group holds a media type of the given shape (None: no group at all).
ComPtr<IAMTimeline> TimelineWith(Format f) {
  ComPtr<IAMTimeline> t;
  EXPECT_EQ(CoCreateInstance(CLSID_AMTimeline, t.ReleaseAndGetAddressOf()), S_OK);
  if (f == Format::None) return t;
  ComPtr<IAMTimelineObj> g;
  t->CreateEmptyNode(g.ReleaseAndGetAddressOf(), TIMELINE_MAJOR_TYPE_GROUP);
  ComPtr<IAMTimelineGroup> group;
  g.As(&group);
  AM_MEDIA_TYPE mt{};
  mt.majortype = MEDIATYPE_Video;
  VIDEOINFOHEADER vih{};
  vih.bmiHeader.biWidth = 720;
  vih.bmiHeader.biHeight = 576;
  // A consistent audio block: 44100 samples per second times 4-byte blocks gives the 176400
  // average bytes per second.
  WAVEFORMATEX wf{1, 2, 44100, 176400, 4, 16, 0};
  const void* block = nullptr;
  switch (f) {
    case Format::Video:
      mt.formattype = FORMAT_VideoInfo;
      mt.cbFormat = sizeof vih;
      block = &vih;
      break;
    // The fields before bmiHeader take 16 + 16 + 4 + 4 + 8 = 48 bytes, so the block ends where the
    // header would begin.
    case Format::VideoShortBlock:
      mt.formattype = FORMAT_VideoInfo;
      mt.cbFormat = 48;  // stops before the bitmap header
      block = &vih;
      break;
    case Format::AudioBlock:
      mt.majortype = MEDIATYPE_Audio;
      mt.formattype = FORMAT_WaveFormatEx;
      mt.cbFormat = sizeof wf;
      block = &wf;
      break;
    // A video major type carrying a full video header, but labelled as a wave format. The format
    // type alone must decide.
    case Format::VideoHeaderUnderAudioType:
      mt.formattype = FORMAT_WaveFormatEx;
      mt.cbFormat = sizeof vih;
      block = &vih;
      break;
    default:
      break;
  }
  if (block) {
    // The block goes into CoTaskMemAlloc memory so that FreeMediaType can release it after the
    // type has been handed to the group.
    mt.pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(mt.cbFormat));
    std::memcpy(mt.pbFormat, block, mt.cbFormat);
  }
  EXPECT_EQ(group->SetMediaType(&mt), S_OK);
  FreeMediaType(mt);
  EXPECT_EQ(t->AddGroup(g.Get()), S_OK);
  return t;
}

TEST(GetOutputFrameSize, ReadsOnlyAVideoFormatBlock) {
  const struct {
    Format format;
    HRESULT hr;
  } cases[] = {
      {Format::Video, S_OK},
      {Format::None, E_INVALIDARG},  // no group: the timeline's own failure
      {Format::MajorOnly, E_POINTER},
      {Format::VideoShortBlock, E_POINTER},
      {Format::AudioBlock, E_POINTER},
      {Format::VideoHeaderUnderAudioType, E_POINTER},
  };
  for (const auto& c : cases) {
    auto t = TimelineWith(c.format);
    // The -1 sentinels show that a failing call writes neither output.
    int w = -1, h = -1;
    EXPECT_EQ(GetOutputFrameSize(t.Get(), &w, &h), c.hr) << static_cast<int>(c.format);
    EXPECT_EQ(w, c.hr == S_OK ? 720 : -1);
    EXPECT_EQ(h, c.hr == S_OK ? 576 : -1);
  }
  int w = 0, h = 0;
  EXPECT_EQ(GetOutputFrameSize(nullptr, &w, &h), E_POINTER);
}

TEST(GetOutputFrameSize, PassesOnTheFailureOfAnEditingServicesCall) {
  auto t = TimelineWith(Format::Video);
  int w = 0, h = 0;
  // The injected error code must come back from GetOutputFrameSize unchanged.
  DesInjectFault("IAMTimelineGroup::GetMediaType", 1, E_OUTOFMEMORY);
  EXPECT_EQ(GetOutputFrameSize(t.Get(), &w, &h), E_OUTOFMEMORY);
  DesInjectFault("IAMTimeline::GetGroup", 1, E_UNEXPECTED);
  EXPECT_EQ(GetOutputFrameSize(t.Get(), &w, &h), E_UNEXPECTED);
  DesClearFaults();
  // Once the faults are cleared, the same timeline gives S_OK again.
  EXPECT_EQ(GetOutputFrameSize(t.Get(), &w, &h), S_OK);
}

}  // namespace
}  // namespace destl
