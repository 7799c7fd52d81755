/*
 * Cuts the music by walking from 0 to its length. At each point, the level and tempo there turn
 * the next pattern position into a segment length. A beat window around that length then picks a
 * strong beat as the next cut. If the walk gives too few cuts, the longest gaps are halved.
 * SetAnalysis and SetPattern come before SelectCutPoints.
 */
#include "construction/CutPointSelector.h"

#include <stdexcept>

#include "construction/BeatWindow.h"
#include "framework/ProgressState.h"

namespace constr {

CutPointSelector::CutPointSelector() : durationCurve_(true), speedCurve_(true), maxAverageDuration_(10.0f) {}

CutPointSelector::~CutPointSelector() = default;

void CutPointSelector::SetAnalysis(const MusicData& music, const VideoData& video) {
  music_ = music;
  video_ = video;
}

void CutPointSelector::SetPattern(const float* beats, int n) {
  pattern_.clear();
  for (int i = 0; i < n; ++i) pattern_.push_back(beats[i]);
}

void CutPointSelector::SetDurationCurve(const LevelFactor* points, int n) {
  for (int i = 0; i < n; ++i) durationCurve_.AddPoint(points[i].first, points[i].second);
}

void CutPointSelector::SetSpeedCurve(const LevelFactor* points, int n) {
  for (int i = 0; i < n; ++i) speedCurve_.AddPoint(points[i].first, points[i].second);
}

void CutPointSelector::ClearPatternAndDurationCurve() {
  pattern_.clear();
  durationCurve_.Clear();
}

float CutPointSelector::SpeedFactor(float level) {
  float f = 1.0f;
  speedCurve_.Evaluate(level, &f);
  return f;
}

int CutPointSelector::PatternLength() { return static_cast<int>(pattern_.size()); }

// Example: pattern {2, 1}, factor 1, tempo 120, index 3 gives pattern[1] = 1 beat, so 1 × 60 / 120
// = 0.5 s.
float CutPointSelector::SegmentDuration(float level, unsigned index, float tempo) {
  if (pattern_.empty()) throw std::logic_error("cut-point selection: no beat pattern was set");
  float factor = 1.0f;
  durationCurve_.Evaluate(level, &factor);
  return pattern_[index % pattern_.size()] * factor * 60.0f / tempo;
}

// Averages each pattern position over levels 0.01 to 0.99 at a fixed tempo of 105. A pattern {4}
// with factor 1 gives 4 × 60 / 105 ≈ 2.29 s.
float CutPointSelector::AverageSegmentDuration() {
  const int n = PatternLength();
  float sum = 0.0f;
  for (int i = 0; i < n; ++i) {
    float levelSum = 0.0f;
    for (int j = 0; j < 99; ++j) {
      const float level = 0.01f * static_cast<float>(j) + 0.01f;
      levelSum += SegmentDuration(level, static_cast<unsigned>(i), 105.0f);
    }
    sum += levelSum * (1.0f / 99.0f);
  }
  float average = sum / static_cast<float>(n);
  // Also catches a pattern without positions (0 / 0).
  if (!(average >= 0.5f)) average = 0.5f;
  if (average > maxAverageDuration_) average = maxAverageDuration_;
  return average;
}

void CutPointSelector::ComputeSpeedFactors(const std::vector<TimeSegment>& cuts, std::vector<float>& out) {
  if (cuts.empty()) return;
  // One level series covers the span from the first cut's start to the last cut's stop.
  TimedData levels = music_.GetLevelSeries(cuts.front().start, cuts.back().stop);
  for (const TimeSegment& cut : cuts) {
    float f = SpeedFactor(levels.ValueAt(cut.start));
    // Factors just below normal speed snap to 0.8 or to 1.0, whichever is nearer (1.0 on a tie).
    if (0.8f < f && f < 1.0f) f = (1.0f - f > f - 0.8f) ? 0.8f : 1.0f;
    out.push_back(f);
  }
}

void CutPointSelector::SelectCutPoints(std::vector<TimeSegment>& out, unsigned minimumCount) {
  const float duration = music_.GetDuration();
  // Without music there is nothing to cut, and every later step needs at least one segment.
  if (!(duration > 0.0f)) throw std::runtime_error("cut-point selection: the music analysis gives no music length");

  BeatWindow window;
  window.Load(music_.GetBeatSeries(0.0f, duration), 0.0f);
  TimedData levels = music_.GetLevelSeries(0.0f, duration);
  TimedData tempos = music_.GetTempoSeries(0.0f, duration);

  std::vector<float> cutTimes{0.0f};
  float t = 0.0f;
  unsigned i = 0;
  while (t < duration) {
    // Short segments from a style's data over long music make a long walk: it stops at a cancel.
    CheckCancel();
    const float level = levels.ValueAt(t);
    const float tempo = tempos.ValueAt(t);
    if (!(tempo > 0.0f)) throw std::runtime_error("cut-point selection: the music analysis gives a tempo that is not above 0");
    const float x = SegmentDuration(level, i, tempo);
    if (!(x > 0.0f)) throw std::runtime_error("cut-point selection: a segment length is not above 0");
    // The beat is looked for between half and twice the segment length ahead, best near the full
    // length.
    window.SetWindow(0.5f * x, 2.0f * x, x);
    const float p = window.PickBest(t);
    float next;
    // A beat counts only if it leaves more than half a segment before the end. Otherwise t steps
    // on by x with no cut added and i unchanged, so a stretch without usable beats merges into one
    // longer segment.
    if (p > 0.0f && duration - p > 0.5f * x) {
      next = p;
      cutTimes.push_back(p);
      ++i;
    } else {
      next = t + x;
    }
    // A length too small to move t in single precision would never end the walk.
    if (!(next > t)) throw std::runtime_error("cut-point selection: a segment length is too small to advance");
    t = next;
  }
  // With a positive length, the list now holds at least 0 and the length, so cutTimes[1] below
  // exists.
  if (cutTimes.back() != duration) cutTimes.push_back(duration);

  while (cutTimes.size() - 1 < minimumCount) {
    size_t best = 0;
    // Halves the widest gap, the earliest one on a tie. Example: cuts {0, 4, 10} with a minimum of
    // 3 gets 7 inserted, giving {0, 4, 7, 10}.
    float bestGap = cutTimes[1] - cutTimes[0];
    for (size_t k = 1; k + 1 < cutTimes.size(); ++k) {
      const float gap = cutTimes[k + 1] - cutTimes[k];
      if (gap > bestGap) {
        best = k;
        bestGap = gap;
      }
    }
    cutTimes.insert(cutTimes.begin() + static_cast<std::ptrdiff_t>(best) + 1, (cutTimes[best] + cutTimes[best + 1]) * 0.5f);
  }

  out.clear();
  for (size_t k = 0; k + 1 < cutTimes.size(); ++k) {
    // Each segment is built from its start and the distance to the next cut time.
    out.emplace_back(cutTimes[k], cutTimes[k + 1] - cutTimes[k], -1);
  }
}

}  // namespace constr
