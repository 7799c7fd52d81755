// A scripted host video analysis for the virtual-video tests: items (clips or pictures) with
// their ranges, highlights, shot bounds and slices, answering the host calls as a host would.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "construction/VideoData.h"
#include "interfaces/vxhost.h"

namespace fake {

using Range = std::pair<float, float>;

// A slice scripted by its start time and its features; the slice made from it always ends one
// second after that start.
struct SliceSpec {
  float start;
  std::vector<float> features;
};

// One host item; `video` false marks a picture, which GetPictureCount counts and
// GetTotalVideoDuration skips.
struct Item {
  bool video = true;
  float start = 0.0f;
  float end = 0.0f;
  int id = 0;
  std::vector<Range> ranges;
  std::vector<Range> highlights;
  std::vector<float> bounds;
  std::vector<SliceSpec> slices;
};

// A clip from 0 to `end` whose one usable range is (0, end).
inline Item Clip(float end, int id = 0) {
  Item item;
  item.end = end;
  item.id = id;
  item.ranges = {{0.0f, end}};
  return item;
}

// A picture with no ranges, highlights, shot bounds or slices, so each per-item count reads 0
// while it is selected.
inline Item Picture(int id = 0) {
  Item item;
  item.video = false;
  item.id = id;
  return item;
}

// Made fresh by each GetSlices call; its destructor is private, so it is freed only by its own
// Release. It reports no signature and no indexed values.
class FakeSlice : public ISlice {
 public:
  explicit FakeSlice(SliceSpec spec) : spec_(std::move(spec)) {}
  void Release() override { delete this; }
  float GetStart() override { return spec_.start; }
  float GetEnd() override { return spec_.start + 1.0f; }
  int GetSignatureSize() override { return 0; }
  void GetSignature(unsigned short*) override {}
  int GetIndexedValueCount(int) override { return 0; }
  int GetFeatureCount() override { return static_cast<int>(spec_.features.size()); }
  void GetIndexedValues(int, float*) override {}
  // The caller's buffer must hold GetFeatureCount floats.
  void GetFeatures(float* features) override {
    for (std::size_t i = 0; i < spec_.features.size(); ++i) features[i] = spec_.features[i];
  }
  void SetFeature2(float) override {}
  void SetFeature3(float) override {}
  void SetFeature4(float) override {}
  void SetFeatures01(float, float) override {}

 private:
  virtual ~FakeSlice() = default;
  SliceSpec spec_;
};

class FakeVideo : public IVideoData {
 public:
  explicit FakeVideo(std::vector<Item> items) : items(std::move(items)) {}

  // A holder on this object; the fake outlives it and only counts the release.
  constr::VideoData Holder() {
    constr::VideoData holder;
    holder.Reset(this);
    return holder;
  }

  std::vector<Item> items;
  // Set by SelectItem and read by every per-item call through Current; -1 until an item is
  // selected.
  int selected = -1;
  // Counts Release calls so a test can check that a holder let go of the fake, which is never
  // deleted.
  int releases = 0;

  void Release() override { ++releases; }
  void SelectItem(int item) override { selected = item; }
  int GetItemCount() override { return static_cast<int>(items.size()); }
  // Two clips and three pictures give 3.
  int GetPictureCount() override {
    int n = 0;
    for (const Item& i : items) n += i.video ? 0 : 1;
    return n;
  }
  int GetItemNameLength() override { return 0; }
  void GetItemName(char* name) override { name[0] = '\0'; }
  int GetSliceCount() override { return static_cast<int>(Current().slices.size()); }
  // The array must hold GetSliceCount pointers, and each new slice must later be released by the
  // caller.
  void GetSlices(ISlice** slices) override {
    for (std::size_t i = 0; i < Current().slices.size(); ++i) slices[i] = new FakeSlice(Current().slices[i]);
  }
  int GetShotBoundCount() override { return static_cast<int>(Current().bounds.size()); }
  void GetShotBounds(float* times) override {
    for (std::size_t i = 0; i < Current().bounds.size(); ++i) times[i] = Current().bounds[i];
  }
  // Sums end minus start over video items only, whatever is selected: Clip(4), Clip(2.5) and a
  // picture give 6.5.
  float GetTotalVideoDuration() override {
    float total = 0.0f;
    for (const Item& i : items) total += i.video ? i.end - i.start : 0.0f;
    return total;
  }
  int GetItemID() override { return Current().id; }
  // Checks the index itself, so an index outside the items gives false, and the selection plays no
  // part.
  bool IsVideo(int item) override {
    return item >= 0 && item < static_cast<int>(items.size()) && items[static_cast<std::size_t>(item)].video;
  }
  int GetHighlightCount() override { return static_cast<int>(Current().highlights.size()); }
  void GetHighlights(float* pairs) override { FillPairs(Current().highlights, pairs); }
  int GetRangeCount() override { return static_cast<int>(Current().ranges.size()); }
  void GetRanges(float* pairs) override { FillPairs(Current().ranges, pairs); }
  float GetItemStart() override { return Current().start; }
  float GetItemEnd() override { return Current().end; }
  void BeginConstruction() override {}

 private:
  // With no valid selection every per-item call answers from one shared empty item: no ranges or
  // slices, start, end and id 0.
  const Item& Current() const {
    static const Item kNone;
    if (selected < 0 || selected >= static_cast<int>(items.size())) return kNone;
    return items[static_cast<std::size_t>(selected)];
  }
  // Writes start then end for each range, so `pairs` must hold twice the count: {(0, 5), (7, 9)}
  // gives 0, 5, 7, 9.
  static void FillPairs(const std::vector<Range>& ranges, float* pairs) {
    for (std::size_t i = 0; i < ranges.size(); ++i) {
      pairs[2 * i] = ranges[i].first;
      pairs[2 * i + 1] = ranges[i].second;
    }
  }
};

}  // namespace fake
