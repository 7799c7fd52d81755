// What the host knows about one production: the output format, the user's preferences, the media
// list in order and the analysis of every item. Read from a project file by ProjectReader; all
// times are seconds, all file paths absolute.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "interfaces/vxhost.h"
#include "interfaces/vxstyle.h"

struct MediaRange {
  float start = 0.0f;
  float end = 0.0f;
};

// A series of (time, value) points in ascending time.
struct TimedSeries {
  std::vector<float> times;
  std::vector<float> values;

  // Linear between points, the first or last value outside them, 0 for an empty series.
  float ValueAt(float t) const {
    if (times.empty()) return 0.0f;
    // Also a time that is not a number, which no search below could place.
    if (!(t > times.front())) return values.front();
    if (t >= times.back()) return values.back();
    size_t k = static_cast<size_t>(std::upper_bound(times.begin(), times.end(), t) - times.begin());
    float t0 = times[k - 1], t1 = times[k];
    float v0 = values[k - 1], v1 = values[k];
    return v0 + (v1 - v0) * ((t - t0) / (t1 - t0));
  }
};

// A point of a music track both in the track's media time and on the production's timeline.
struct TrackPoint {
  float media = 0.0f;
  float timeline = 0.0f;
};

// The six points of one laid music track, in the order of IAudioInfo.
struct TrackPoints {
  TrackPoint start, fadeInStart, fadeInEnd, fadeOutStart, fadeOutEnd, end;
};

struct SliceData {
  float start = 0.0f;
  float end = 0.0f;
  std::vector<unsigned short> signature;        // colour counts
  std::vector<float> features;                  // five components in use
  std::vector<std::vector<float>> indexedValues;  // by `which`
};

// One key of a picture's key frames: a rectangle in fractions of the picture, and its time.
struct PictureKey {
  float left = 0.0f, top = 0.0f, right = 1.0f, bottom = 1.0f;
  double time = 0.0;
};

struct VideoAnalysis {
  std::vector<MediaRange> shots;
  std::vector<float> shotBounds;
  std::vector<MediaRange> ranges;  // usable stretches
  std::vector<SliceData> slices;
};

struct MusicAnalysis {
  // The steady tempo when the file gives one number; otherwise the first value of the series.
  float tempo = 0.0f;
  TimedSeries tempoSeries;  // beats per minute, media time
  TimedSeries beats;        // strengths, media time
  TimedSeries events;
  TimedSeries levels;       // 0..1
  short peakMinimum = -32767;
  short peakMaximum = 32767;
  float fadeIn = 0.0f;   // used when no explicit points are given
  float fadeOut = 0.0f;
  bool hasPoints = false;
  TrackPoints points;    // explicit points of the track's first laying
};

struct MediaItem {
  _VX_SOURCE_TYPE type = VX_SOURCE_TYPE_UNKNOWN;
  std::string file;         // absolute path
  std::string description;  // absolute path of a description file, or empty
  int id = 0;
  float duration = 0.0f;    // media length
  MediaRange range;          // the part of the media in use
  std::vector<MediaRange> exclusions;
  std::vector<MediaRange> inclusions;
  std::vector<MediaRange> highlights;
  bool hasSync = false;
  bool needToAnalyse = false;
  double rotation = 0.0;  // degrees
  bool hasKeyFrames = false;
  LONG keyType = 0;
  std::vector<PictureKey> keys;
  VideoAnalysis video;  // video clips only
  // The file gave the usable ranges; otherwise they are the range less the exclusions.
  bool explicitRanges = false;
  MusicAnalysis music;  // music only

  // The range less the exclusions, in ascending order.
  std::vector<MediaRange> NonExcludedRanges() const;
  // What the analysis offers as usable: the explicit ranges, or the non-excluded ones.
  std::vector<MediaRange> UsableRanges() const { return explicitRanges ? video.ranges : NonExcludedRanges(); }
};

struct UserPreferences {
  float duration = 0.0f;
  double shuffle = 0.0;
  ULONG seed = 0;
  ULONG flags = 0;
  // The file states the flags; a host may choose other ones for a file that does not.
  bool flagsGiven = false;
};

struct Project {
  std::string file;  // the project file, as given
  VX_VIDEO_FORMAT videoFormat{};
  VX_AUDIO_FORMAT audioFormat{};
  UserPreferences preferences;
  LONG dataDllVersion = 1;
  LONG videoRQVersion = 1;
  LONG musicRQVersion = 1;
  // The production's music length; negative: the end of the last track, laid once each.
  float musicDuration = -1.0f;
  std::vector<MediaItem> media;
};

// One laying of a music track on the production's timeline: the track (its place in the list
// given to LayMusicTracks) and where it lies.
struct TrackLaying {
  size_t track = 0;
  TrackPoints points;
};

// Most layings of music tracks the host makes, whatever the duration asks.
inline constexpr size_t kMaxMusicLayings = 100000;

// Lays the tracks one after the other from time 0 (a track with explicit points first where they
// say), repeating them in turn, each repeat where the previous track ends, until `duration` is
// filled; with duration < 0 each track once. Never more than `maxLayings`.
std::vector<TrackLaying> LayMusicTracks(const std::vector<const MediaItem*>& tracks, float duration,
                                        size_t maxLayings);

// The points [first, last) of a track's series (media time) that one laying of it carries: the
// laying owns [start, end) of its media, the production's last laying its end too.
struct SeriesWindow {
  size_t first = 0;
  size_t last = 0;
};
SeriesWindow LaidWindow(const TimedSeries& series, const TrackPoints& points, bool lastLaying);
