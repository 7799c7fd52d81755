// The compositor that brings still pictures to life: one picture effect per picture segment,
// panning and zooming over the picture from the host's key frames, from a region of interest the
// host marks, or from a pair of random zoom codes (the default effect). Moving key frames are
// stretched so that they are reached in the middle of the transitions into and out of the segment.
//
// The C runtime's generator is reseeded for every cut with the host's seed plus the cut index, so
// a segment's effect depends only on the seed, its index and its own data.
#pragma once

#include <memory>
#include <vector>

#include "construction/VideoData.h"
#include "effects/Compositor.h"
#include "effects/MPEffectParam.h"
#include "effects/PanZoomGeometry.h"
#include "effects/PictureSizes.h"
#include "interfaces/vxhost.h"
#include "interfaces/vxstyle.h"

namespace effects {

class ImageComp : public Compositor {
 public:
  ImageComp();
  ~ImageComp() override;

  // One entry per picture segment (every segment in picture mode): the effect, the cut's (start,
  // stop) and the cut's index.
  void Compose(IVXAppInfo* appInfo, constr::WorkLists& lists) override;

  // Treat every segment as a picture segment.
  void SetPictureMode(bool on) { pictureMode_ = on; }

  // One entry per visual source (clips and pictures numbered together): the host's rotation in
  // degrees, whether the picture stands upright (portrait) and, when both lists are given, its
  // size in pixels, read from the file's header only. A rotation by an odd number of quarter
  // turns (k = trunc((rotation + 45) / 90)) swaps the size and the orientation. A picture that
  // cannot be read measures 0 x 0 and counts as landscape; clips and sources that are no
  // picture keep 0.0, false and -1. With `known`, the headers are read through it. With
  // `checkCancel`, it is called before each source, and what it throws ends the analysis: a
  // construction passes its cancel check; a caller outside a construction passes none.
  static void AnalyseImages(IVXAppInfo* appInfo, std::vector<double>& rotations, std::vector<char>& portrait,
                            std::vector<int>* widths = nullptr, std::vector<int>* heights = nullptr,
                            PictureSizes* known = nullptr, void (*checkCancel)() = nullptr);

  // The sizes an earlier analysis of the same pictures read; null (the default) reads every
  // header again.
  void SetPictureSizes(PictureSizes* known) { knownSizes_ = known; }

  // The zoom-code pairs (start, end) of the default effect.
  static constexpr int kLandscapePairs[5][2] = {{9, 5}, {5, 8}, {8, 1}, {0, 1}, {4, 9}};
  static constexpr int kPortraitPairs[2][2] = {{32, 16}, {16, 32}};

  // Set together by the photo styles on their own instance.
  bool simpleZoom = false;
  bool fitToTransitions = true;
  bool keyFramesAsLandscape = false;

 private:
  // What the compositor knows of one item.
  struct Item {
    int index = -1;
    bool portrait = false;
    double rotation = 0.0;
    int width = -1;
    int height = -1;
  };

  // What the compositor knows of item `index` (-1 or beyond the lists: nothing).
  Item ItemOf(int index, const std::vector<double>& rotations, const std::vector<char>& portrait) const;
  // The effect the host's marks on the picture of cut i ask for: its own key frames or a region
  // of interest; null when they ask for nothing usable. A region on a picture that could not be
  // measured also sets `codesPortrait` false (the default effect's zoom codes go landscape).
  std::shared_ptr<MPEffectParam> MarkedEffect(IVXImageKeyFrames& keys, const std::vector<constr::TimeSegment>& cuts,
                                              std::size_t i, const Item& item, constr::VideoData& video,
                                              const constr::TimeSegment& segment, bool& codesPortrait) const;
  // The default effect's pan and zoom: a random pair of zoom codes for the orientation (nothing
  // on an effect that is no picture effect).
  void AddZoomCodes(MPEffectParam& effect, bool portrait, const Item& item, float length) const;
  std::shared_ptr<MPEffectParam> DefaultEffect(bool portrait, const Item& item, constr::VideoData& video,
                                               const constr::TimeSegment& segment);
  std::shared_ptr<MPEffectParam> HostKeyFrameEffect(std::vector<KeyRect> rects, bool portrait, const Item& item,
                                                    constr::VideoData& video, const constr::TimeSegment& segment,
                                                    float a, float b) const;
  std::shared_ptr<MPEffectParam> RegionEffect(KeyRect region, const Item& item, constr::VideoData& video,
                                              const constr::TimeSegment& segment, float length, float a,
                                              float b) const;
  // "ResizeMode", "FlushCoordinates", "PosX", "PosY", the anchor and scale group (after fitting the
  // rectangles to the transitions), "RotationDegrees" and "PictureFile"; null when a rectangle to
  // be shown is degenerate.
  std::shared_ptr<MPEffectParam> KeyFrameEffect(std::vector<KeyRect> rects, bool portrait, const Item& item,
                                                constr::VideoData& video, const constr::TimeSegment& segment,
                                                float a, float b) const;
  void PortraitPanZoom(MPEffectParam& effect, int startCode, int endCode, float length, float aspect) const;
  void LandscapePanZoom(MPEffectParam& effect, int startCode, int endCode) const;

  std::vector<std::shared_ptr<MPEffectParam>> portraitPrototypes_;
  std::vector<std::shared_ptr<MPEffectParam>> landscapePrototypes_;
  PictureSizes* knownSizes_ = nullptr;
  bool pictureMode_ = false;
  std::vector<int> widths_;
  std::vector<int> heights_;
};

}  // namespace effects
