// Cuts the music into segments whose lengths follow the style's beat pattern, stretched or
// shortened by the loudness of the music, with their boundaries on strong beats. Also gives the
// speed factor of each segment and the average segment length.
//
// SetAnalysis, ComputeSpeedFactors, AverageSegmentDuration, PatternLength and SegmentDuration
// are the steps a derived selector may replace; SelectCutPoints and AverageSegmentDuration
// reach SegmentDuration and PatternLength through the virtual calls.
//
// Errors: SelectCutPoints throws std::runtime_error when the music analysis gives a music of
// no length or a tempo that is not above 0, or when a segment length would not advance the
// walk; SegmentDuration throws std::logic_error when no beat pattern was set.
#pragma once

#include <utility>
#include <vector>

#include "construction/MusicData.h"
#include "construction/TimeSegment.h"
#include "construction/TransferCurve.h"
#include "construction/VideoData.h"

namespace constr {

class CutPointSelector {
 public:
  // (music level, factor)
  using LevelFactor = std::pair<float, float>;

  CutPointSelector();
  CutPointSelector(const CutPointSelector&) = delete;
  CutPointSelector& operator=(const CutPointSelector&) = delete;
  virtual ~CutPointSelector();

  // Keeps shared copies of both holders; called before SelectCutPoints.
  virtual void SetAnalysis(const MusicData& music, const VideoData& video);
  // Appends one speed factor per cut.
  virtual void ComputeSpeedFactors(const std::vector<TimeSegment>& cuts, std::vector<float>& out);
  // Seconds, within [0.5, maximum average length].
  virtual float AverageSegmentDuration();
  // Number of pattern positions the average runs over.
  virtual int PatternLength();
  // pattern[index modulo pattern length] x duration factor at the level x 60 / tempo, seconds.
  virtual float SegmentDuration(float level, unsigned index, float tempo);

  // The pattern becomes exactly these n lengths in beats, used cyclically.
  void SetPattern(const float* beats, int n);
  // Adds each point in order; a point whose level is already present is skipped.
  void SetDurationCurve(const LevelFactor* points, int n);
  void SetSpeedCurve(const LevelFactor* points, int n);
  // Empties the pattern and the duration curve; the speed curve stays.
  void ClearPatternAndDurationCurve();

  // Fills out with the cut segments (music time, item -1), at least minimumCount of them; the
  // last one ends at the end of the music.
  void SelectCutPoints(std::vector<TimeSegment>& out, unsigned minimumCount);
  // The speed curve at the level, 1.0 when it has no points.
  float SpeedFactor(float level);

  // What the style configured, for the tests of the styles' settings.
  const std::vector<float>& GetPattern() const { return pattern_; }
  const TransferCurve<float>& GetDurationCurve() const { return durationCurve_; }
  const TransferCurve<float>& GetSpeedCurve() const { return speedCurve_; }

 protected:
  std::vector<float> pattern_;
  MusicData music_;
  VideoData video_;
  TransferCurve<float> durationCurve_;
  TransferCurve<float> speedCurve_;
  float maxAverageDuration_;
};

}  // namespace constr
