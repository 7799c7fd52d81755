/*
 * Turns the timeline model into a new editing-services timeline. SetFormat fills the video and
 * audio group formats and the aspect code, and Prepare readies every composition. Render creates
 * the timeline, then a group for each side that has a non-empty composition, and renders those
 * compositions under their group. Render stores the preview flag before it creates the groups,
 * because CreateVideoGroup and CreateAudioGroup read it to choose between the host's frame rate
 * and the fixed preview settings.
 */
#include "timeline/TimeLine.h"

#include <iterator>

#include "platform/des/MediaType.h"
#include "platform/des/Des.h"
#include "timeline/RenderParams.h"

namespace destl {

namespace {
constexpr double kPreviewFrameRate = 12.0;
constexpr int kPreviewBuffering = 300;

// An empty list also counts as empty, so Render skips a side that has no compositions at all.
bool AllEmpty(const std::list<Composition>& comps) {
  for (const Composition& c : comps)
    if (!c.IsEmpty()) return false;
  return true;
}

// Walks the list from its head, so a lookup costs time in proportion to the index; index 1 is the
// first composition.
bool GetAt(const std::list<Composition>& comps, Composition& out, unsigned index) {
  if (index < 1 || index > comps.size()) return false;
  out = *std::next(comps.begin(), index - 1);
  return true;
}

// Creates a GROUP node and asks it for its group interface.
HRESULT CreateGroupNode(IAMTimeline* timeline, ComPtr<IAMTimelineObj>& node, ComPtr<IAMTimelineGroup>& group) {
  if (!timeline) return E_POINTER;
  HRESULT hr = timeline->CreateEmptyNode(node.ReleaseAndGetAddressOf(), TIMELINE_MAJOR_TYPE_GROUP);
  if (FAILED(hr)) return hr;
  // A call that succeeds but gives no node is reported as E_FAIL, so callers can use node and
  // group without further checks.
  if (!node) return E_FAIL;
  hr = node->QueryInterface(group.ReleaseAndGetAddressOf());
  return hr;
}

// Hands the group its own copy of the media type and adds it to the timeline.
HRESULT FinishGroup(IAMTimeline* timeline, IAMTimelineObj* node, IAMTimelineGroup* group, const AM_MEDIA_TYPE& type,
                    IAMTimelineComp** out) {
  MediaType copy;
  if (SUCCEEDED(copy.CopyFrom(type))) group->SetMediaType(&copy.Get());
  node->QueryInterface(out);
  return timeline->AddGroup(node);
}
}  // namespace

TimeLine::TimeLine() : videoGroup_(std::make_unique<VideoGroup>()), audioGroup_(std::make_unique<AudioGroup>()) {}

TimeLine::~TimeLine() = default;

bool TimeLine::AddVideoComposition(const Composition& comp) {
  videoComps_.push_back(comp);
  return true;
}

bool TimeLine::AddAudioComposition(const Composition& comp) {
  audioComps_.push_back(comp);
  return true;
}

bool TimeLine::GetVideoComposition(Composition& out, unsigned index) const { return GetAt(videoComps_, out, index); }

bool TimeLine::GetAudioComposition(Composition& out, unsigned index) const { return GetAt(audioComps_, out, index); }

bool TimeLine::IsVideoEmpty() const { return AllEmpty(videoComps_); }

bool TimeLine::IsAudioEmpty() const { return AllEmpty(audioComps_); }

int TimeLine::Prepare() {
  if (!IsVideoEmpty())
    for (Composition& c : videoComps_) c.Prepare();
  if (!IsAudioEmpty())
    for (Composition& c : audioComps_) c.Prepare();
  return 0;
}

void TimeLine::SetFormat(VX_VIDEO_FORMAT video, VX_AUDIO_FORMAT audio) {
  // The aspect code is kept only for compression 8 with ASF profile 3, 4 or 5; any other format
  // stores -1.
  const bool asf = video.compression == 8 && (video.asfProfile == 3 || video.asfProfile == 4 || video.asfProfile == 5);
  aspect_ = asf ? video.keyFrame : -1;

  videoGroup_->SetFrameRate(static_cast<double>(video.frameRate));
  videoGroup_->SetVideoMajorType();
  audioGroup_->SetAudioMajorType();
  videoGroup_->SetWidth(static_cast<WORD>(video.width));
  videoGroup_->SetHeight(static_cast<WORD>(video.height));
  videoGroup_->SetBitDepth(24);  // the host's pixel depth is not used: output is always 24-bit
  videoGroup_->BuildVideoMediaType();

  if (video.compression == 22) return;  // this output takes no audio format: major type only
  audioGroup_->SetSampleRate(static_cast<int>(audio.sampleRate));
  // Audio is always built as 16-bit stereo; only the sample rate comes from the host's audio
  // format.
  audioGroup_->SetChannels(2);
  audioGroup_->SetBitsPerSample(16);
  audioGroup_->BuildAudioMediaType();
}

HRESULT TimeLine::Render(IAMTimeline** out, bool preview) {
  if (!out) return E_POINTER;
  *out = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_AMTimeline, nullptr, CLSCTX_INPROC_SERVER, IID_IAMTimeline,
                                reinterpret_cast<void**>(out));
  if (FAILED(hr)) return hr;
  if (!*out) return E_FAIL;
  IAMTimeline* timeline = *out;

  // Set before the groups are created, because both group creators read preview_.
  preview_ = preview;
  RenderParams params;
  params.preview = preview;
  // A preview always passes aspect -1, whatever SetFormat stored.
  params.aspect = preview ? -1 : aspect_;

  // The first failing group creation is the result; the other group is still attempted, so a
  // movie whose video group failed still gets its sound but is not reported as a success.
  HRESULT result = hr;
  bool failed = false;
  // Records each group result until one fails and ignores later results. Example: video S_OK then
  // audio E_FAIL gives E_FAIL; video E_FAIL then audio S_OK still gives E_FAIL. With both sides
  // empty, the result stays that of CoCreateInstance.
  auto note = [&](HRESULT groupResult) {
    if (failed) return;
    result = groupResult;
    failed = FAILED(groupResult);
  };

  if (!IsVideoEmpty()) {
    ComPtr<IAMTimelineComp> comp;
    HRESULT groupResult = CreateVideoGroup(timeline, comp.ReleaseAndGetAddressOf());
    note(groupResult);
    if (SUCCEEDED(groupResult) && comp) {
      // Composition render results are ignored; only group creation affects the returned value.
      for (Composition& c : videoComps_)
        if (!c.IsEmpty()) c.Render(timeline, comp.Get(), &params);
    }
  }
  if (!IsAudioEmpty()) {
    ComPtr<IAMTimelineComp> comp;
    HRESULT groupResult = CreateAudioGroup(timeline, comp.ReleaseAndGetAddressOf());
    note(groupResult);
    if (SUCCEEDED(groupResult) && comp) {
      for (Composition& c : audioComps_)
        if (!c.IsEmpty()) c.Render(timeline, comp.Get(), &params);
    }
  }
  return result;
}

HRESULT TimeLine::CreateVideoGroup(IAMTimeline* timeline, IAMTimelineComp** out) {
  ComPtr<IAMTimelineObj> node;
  ComPtr<IAMTimelineGroup> group;
  HRESULT hr = CreateGroupNode(timeline, node, group);
  if (FAILED(hr)) return hr;

  if (!preview_) {
    group->SetPreviewMode(FALSE_);
    // The group's output rate and the timeline's default rate both take the frame rate the host
    // set in SetFormat.
    group->SetOutputFPS(videoGroup_->GetFrameRate());
    timeline->SetDefaultFPS(videoGroup_->GetFrameRate());
    return FinishGroup(timeline, node.Get(), group.Get(), videoGroup_->GetMediaType(), out);
  }
  // A preview runs at 12 frames per second on a copy of the format, so that the stored format
  // (and every later full render) keeps the frame rate the host set.
  VideoGroup previewFormat(*videoGroup_);
  previewFormat.SetVideoMajorType();
  previewFormat.SetFrameRate(kPreviewFrameRate);
  previewFormat.BuildVideoMediaType();
  group->SetPreviewMode(TRUE_);
  group->SetOutputBuffering(kPreviewBuffering);
  group->SetOutputFPS(kPreviewFrameRate);
  timeline->SetDefaultFPS(kPreviewFrameRate);
  return FinishGroup(timeline, node.Get(), group.Get(), previewFormat.GetMediaType(), out);
}

HRESULT TimeLine::CreateAudioGroup(IAMTimeline* timeline, IAMTimelineComp** out) {
  ComPtr<IAMTimelineObj> node;
  ComPtr<IAMTimelineGroup> group;
  HRESULT hr = CreateGroupNode(timeline, node, group);
  if (FAILED(hr)) return hr;

  if (!preview_) {
    group->SetPreviewMode(FALSE_);
    // The audio group takes its output rate from the video group's frame rate, and unlike the
    // video group it leaves the timeline's default rate alone.
    group->SetOutputFPS(videoGroup_->GetFrameRate());
  } else {
    group->SetPreviewMode(TRUE_);
    group->SetOutputBuffering(kPreviewBuffering);
    group->SetOutputFPS(kPreviewFrameRate);
  }
  // Both modes use the stored audio format; a preview changes only the buffering and the output
  // rate.
  return FinishGroup(timeline, node.Get(), group.Get(), audioGroup_->GetMediaType(), out);
}

}  // namespace destl
