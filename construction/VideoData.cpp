/*
 * Forwards the construction's video queries to the host's IVideoData object, and returns 0, false,
 * 0.0 or empty results when there is none. The scalar calls go through Get(), while the list
 * readers use object_ directly and so never create the object. The lists describe the item chosen
 * by the last SelectItem. Range lists arrive from the host as flat float arrays, two floats per
 * range; ReadPairs sizes the buffer and ToRanges turns it into pairs.
 */
#include "construction/VideoData.h"

#include "construction/HostLists.h"
#include "construction/InterfaceFactory.h"

namespace constr {

namespace {

std::vector<VideoData::Range> ToRanges(const std::vector<float>& flat) {
  std::vector<VideoData::Range> ranges;
  ranges.reserve(flat.size() / 2);
  // Pairs consecutive floats, and an odd last value is dropped. Example: {1, 2, 3, 4, 5} gives (1,
  // 2) and (3, 4).
  for (size_t i = 0; i + 1 < flat.size(); i += 2) ranges.emplace_back(flat[i], flat[i + 1]);
  return ranges;
}

// A list of (start, end) pairs: the host counts pairs and fills two floats per pair.
template <class CountFn, class FillFn>
std::vector<VideoData::Range> ReadPairs(CountFn count, FillFn fill) {
  int n = count();
  // The host reports a count of pairs, so the buffer holds twice that many floats; a count of 0 or
  // less gives an empty buffer and so no ranges.
  std::vector<float> flat(n > 0 ? 2 * static_cast<size_t>(n) : 0u);
  fill(flat.data());
  return ToRanges(flat);
}

}  // namespace

void VideoData::BeginConstruction() {
  if (IVideoData* v = Get()) v->BeginConstruction();
}

void VideoData::SelectItem(int item) {
  if (IVideoData* v = Get()) v->SelectItem(item);
}

int VideoData::GetItemCount() {
  IVideoData* v = Get();
  return v ? v->GetItemCount() : 0;
}

int VideoData::GetPictureCount() {
  IVideoData* v = Get();
  return v ? v->GetPictureCount() : 0;
}

bool VideoData::IsVideo(int item) {
  IVideoData* v = Get();
  return v ? v->IsVideo(item) : false;
}

float VideoData::GetTotalVideoDuration() {
  IVideoData* v = Get();
  return v ? v->GetTotalVideoDuration() : 0.0f;
}

float VideoData::GetItemStart() {
  IVideoData* v = Get();
  return v ? v->GetItemStart() : 0.0f;
}

float VideoData::GetItemEnd() {
  IVideoData* v = Get();
  return v ? v->GetItemEnd() : 0.0f;
}

int VideoData::GetItemID() {
  IVideoData* v = Get();
  return v ? v->GetItemID() : 0;
}

std::string VideoData::GetItemName() const {
  IVideoData* v = object_.get();
  if (!v) return {};
  return hostlists::ReadName(v->GetItemNameLength(), [&](char* buf) { v->GetItemName(buf); });
}

std::vector<Slice> VideoData::GetSlices() const {
  IVideoData* v = object_.get();
  if (!v) return {};
  std::vector<ISlice*> raw =
      hostlists::Read<ISlice*>([&] { return v->GetSliceCount(); }, [&](ISlice** buf) { v->GetSlices(buf); });
  std::vector<Slice> slices;
  slices.reserve(raw.size());
  for (ISlice* s : raw) slices.emplace_back(s);
  return slices;
}

std::vector<float> VideoData::GetShotBounds() const {
  IVideoData* v = object_.get();
  if (!v) return {};
  return hostlists::Read<float>([&] { return v->GetShotBoundCount(); }, [&](float* buf) { v->GetShotBounds(buf); });
}

std::vector<VideoData::Range> VideoData::GetHighlights() const {
  IVideoData* v = object_.get();
  if (!v) return {};
  return ReadPairs([&] { return v->GetHighlightCount(); }, [&](float* buf) { v->GetHighlights(buf); });
}

std::vector<VideoData::Range> VideoData::GetRanges() const {
  IVideoData* v = object_.get();
  if (!v) return {};
  return ReadPairs([&] { return v->GetRangeCount(); }, [&](float* buf) { v->GetRanges(buf); });
}

}  // namespace constr
