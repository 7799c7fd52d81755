/*
 * Answers the video interface from the shared HostSession's media list, not from a copy, so
 * appends, removals and moves made through the session show on the next call. SelectItem keeps
 * only a number; each per-item call looks it up again through SourceOf over VX_SOURCE_TYPE_VISUAL,
 * so after the list changes the same number can name another item or none. Each copy call pairs
 * with a count call that the caller uses to size its buffer first.
 */
#include "host/HostVideoData.h"

#include <cstring>

#include "host/HostSlice.h"

HostVideoData::HostVideoData(std::shared_ptr<HostSession> session, bool hostHeld)
    : HostAnalysisObject(session->SharedControl(), "IVideoData", hostHeld), session_(std::move(session)) {}

const MediaItem* HostVideoData::Selected() {
  // An index out of range, the initial -1 included, gives null and so the empty answers.
  HostMediaSource* s = session_->SourceOf(VX_SOURCE_TYPE_VISUAL, selected_);
  return s ? &s->Item() : nullptr;
}

void HostVideoData::Release() {
  Control().Enter("IVideoData::Release");
  ReleaseOnce();
}

void HostVideoData::SelectItem(int item) {
  Control().Enter("IVideoData::SelectItem");
  // Kept without a check; a number out of range simply reads as no selection.
  selected_ = item;
}

int HostVideoData::GetItemCount() {
  Control().Enter("IVideoData::GetItemCount");
  return static_cast<int>(session_->CountOf(VX_SOURCE_TYPE_VISUAL));
}

int HostVideoData::GetPictureCount() {
  Control().Enter("IVideoData::GetPictureCount");
  return static_cast<int>(session_->CountOf(VX_SOURCE_TYPE_IMAGE));
}

int HostVideoData::GetItemNameLength() {
  Control().Enter("IVideoData::GetItemNameLength");
  const MediaItem* item = Selected();
  return item ? static_cast<int>(item->file.size()) : 0;
}

void HostVideoData::GetItemName(char* name) {
  Control().Enter("IVideoData::GetItemName");
  if (!name) return;
  const MediaItem* item = Selected();
  if (!item) {
    name[0] = '\0';
    return;
  }
  // Copies size() + 1 bytes, the terminating NUL included, so the buffer needs GetItemNameLength()
  // + 1 chars.
  std::memcpy(name, item->file.c_str(), item->file.size() + 1);
}

int HostVideoData::GetSliceCount() {
  Control().Enter("IVideoData::GetSliceCount");
  const MediaItem* item = Selected();
  return item ? static_cast<int>(item->video.slices.size()) : 0;
}

void HostVideoData::GetSlices(ISlice** slices) {
  HRESULT hr = Control().Enter("IVideoData::GetSlices");
  const MediaItem* item = Selected();
  if (!item || !slices) return;
  for (size_t i = 0; i < item->video.slices.size(); ++i) {
    // Each entry is a new HostSlice built from that slice's SliceData; when Enter returned a
    // failure code every entry is null instead, still one per slice, so the buffer sized from
    // GetSliceCount is filled either way.
    slices[i] = FAILED(hr) ? nullptr : new HostSlice(session_->SharedControl(), item->video.slices[i]);
  }
}

int HostVideoData::GetShotBoundCount() {
  Control().Enter("IVideoData::GetShotBoundCount");
  const MediaItem* item = Selected();
  return item ? static_cast<int>(item->video.shotBounds.size()) : 0;
}

void HostVideoData::GetShotBounds(float* times) {
  Control().Enter("IVideoData::GetShotBounds");
  const MediaItem* item = Selected();
  if (!item || !times) return;
  std::copy(item->video.shotBounds.begin(), item->video.shotBounds.end(), times);
}

float HostVideoData::GetTotalVideoDuration() {
  Control().Enter("IVideoData::GetTotalVideoDuration");
  return session_->TotalVideoDuration();
}

int HostVideoData::GetItemID() {
  Control().Enter("IVideoData::GetItemID");
  const MediaItem* item = Selected();
  return item ? item->id : 0;
}

bool HostVideoData::IsVideo(int item) {
  Control().Enter("IVideoData::IsVideo");
  HostMediaSource* s = session_->SourceOf(VX_SOURCE_TYPE_VISUAL, item);
  // Takes its own index, not the selection, and is true only for an exact VX_SOURCE_TYPE_VIDEO
  // type.
  return s && s->Item().type == VX_SOURCE_TYPE_VIDEO;
}

namespace {

// Writes flat start, end pairs: ranges [1, 3] and [5, 8] give 1, 3, 5, 8, so the buffer needs
// twice the count.
void FillPairs(const std::vector<MediaRange>& ranges, float* pairs) {
  if (!pairs) return;
  for (size_t i = 0; i < ranges.size(); ++i) {
    pairs[2 * i] = ranges[i].start;
    pairs[2 * i + 1] = ranges[i].end;
  }
}

}  // namespace

int HostVideoData::GetHighlightCount() {
  Control().Enter("IVideoData::GetHighlightCount");
  const MediaItem* item = Selected();
  return item ? static_cast<int>(item->highlights.size()) : 0;
}

void HostVideoData::GetHighlights(float* pairs) {
  Control().Enter("IVideoData::GetHighlights");
  if (const MediaItem* item = Selected()) FillPairs(item->highlights, pairs);
}

int HostVideoData::GetRangeCount() {
  Control().Enter("IVideoData::GetRangeCount");
  const MediaItem* item = Selected();
  // UsableRanges is rebuilt on every call, so the count and GetRanges agree only while the item's
  // ranges and exclusions stay as they are between the two calls.
  return item ? static_cast<int>(item->UsableRanges().size()) : 0;
}

void HostVideoData::GetRanges(float* pairs) {
  Control().Enter("IVideoData::GetRanges");
  if (const MediaItem* item = Selected()) FillPairs(item->UsableRanges(), pairs);
}

float HostVideoData::GetItemStart() {
  Control().Enter("IVideoData::GetItemStart");
  const MediaItem* item = Selected();
  return item ? item->range.start : 0.0f;
}

float HostVideoData::GetItemEnd() {
  Control().Enter("IVideoData::GetItemEnd");
  const MediaItem* item = Selected();
  return item ? item->range.end : 0.0f;
}

void HostVideoData::BeginConstruction() { Control().Enter("IVideoData::BeginConstruction"); }
