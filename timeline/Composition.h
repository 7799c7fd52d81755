// A composition: a list of tracks (rendered in list order, each after the ones already added) and
// effects and transitions over the whole composition, with an optional user ID. Compositions do
// not nest. Tracks are kept in a std::list so that the reference AddNewTrack returns stays valid
// while further tracks are added.
#pragma once

#include <climits>
#include <list>
#include <vector>

#include "platform/com/Com.h"
#include "timeline/SrcClip.h"
#include "timeline/TLObject.h"
#include "timeline/Track.h"
#include "timeline/TrackKind.h"
#include "timeline/VideoEffect.h"

struct IAMTimeline;
struct IAMTimelineComp;

namespace destl {

struct RenderParams;

class Composition : public TLObject {
 public:
  static constexpr int kNoUserID = INT_MIN;

  Composition();
  Composition(const Composition& other);
  Composition(Composition&& other) noexcept;
  // Strong guarantee: a copy that fails leaves this composition as it was.
  Composition& operator=(const Composition& other);
  Composition& operator=(Composition&& other) noexcept;
  ~Composition() override;

  void AddTrack(const Track& track);
  bool AddEffect(const VideoEffect& effect);
  // 1-based; false and `out` untouched outside 1..count.
  bool GetTrack(Track& out, unsigned index) const;
  bool GetEffect(VideoEffect& out, unsigned index) const;
  unsigned GetTrackCount() const { return static_cast<unsigned>(tracks_.size()); }
  unsigned GetEffectCount() const { return static_cast<unsigned>(effects_.size()); }
  void SetUserID(int id) { userID_ = id; }

  // Appends an empty track of that kind; the reference stays valid while the composition lives.
  Track& AddNewTrack(TrackKind kind);
  // Spreads clips over as few new tracks as first fit gives; existing tracks are never used.
  void PlaceClips(const std::vector<SrcClip>& clips, TrackKind kind);
  void RemoveEmptyTracks();
  // No effect and every track empty.
  bool IsEmpty() const;

  int Prepare();
  // The A/B split of overlapping clips onto alternating tracks.
  void SplitOverlaps();

  HRESULT Render(IAMTimeline* timeline, IAMTimelineComp* parent, const RenderParams* params);

 private:
  std::list<Track> tracks_;
  std::vector<VideoEffect> effects_;
  int userID_ = kNoUserID;
};

}  // namespace destl
