// The base of the photo styles. It changes the generic construction in three places: its cuts are
// timed by animated clips (a PhotoCutPointSelector fed with the clip lists of "photo-anims.xml" and
// the orientation of every picture), the style class sets that selector's curves before every
// duration computation and construction, and its compose step pans and zooms the pictures, lays
// one clip on every cut (a chain of clips on video cuts when chainClips is set) and an optional
// effect over the whole production.
//
// "photo-anims.xml":
//   <photozebs>
//     <portrait>  clip entries for pictures shown upright  </portrait>
//     <landscape> clip entries for every other cut          </landscape>
//     <globalfx>  an effect container over the whole production (optional) </globalfx>
//   </photozebs>
// A clip entry (any tag) has "@name" (the clip file without ".zeb") and "@speed", and may hold
// "underfx" and "overfx" effect containers laid under and over the clip.
//
// Without a clip to choose from (no "photo-anims.xml", no "portrait" or "landscape" list, or an
// empty one) while the production has visual sources, the cuts are timed as for a production
// without pictures and no clip is laid; CompositionNote says so.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "construction/MusicData.h"
#include "construction/VideoData.h"
#include "effects/PictureSizes.h"
#include "effects/XMLEffectSpecs.h"
#include "photo/PhotoCutPointSelector.h"
#include "photo/PhotoZeb.h"
#include "platform/com/ComPtr.h"
#include "style/GenericStyle.h"
#include "style/UnusableClipFiles.h"
#include "support/XmlNode.h"

namespace style {

class PhotoBase : public GenericStyle {
 public:
  // One clip of a chain laid over a video cut: the position among the chosen landscape clips and
  // the share of the cut it plays over.
  struct ChainLink {
    int chosen;
    double start;
    double end;
  };

  // The chain that starts with chosen landscape clip k % L (L = durations.size(), not 0) over a
  // cut of `cutLength` seconds: clips are added in turn while the total length comes strictly
  // closer to the cut's; each plays over its share of the total.
  static std::vector<ChainLink> PlanChain(const std::vector<float>& durations, int k, double cutLength);

  // The clip list under `list` (an element with one clip entry per child), its clips in `folder`.
  // Comments are skipped; a speed that is not above 0 (or absent) reads as 1.0; a clip whose
  // length is not above 0 (missing, or not a clip file) is left out, and noted in `unusable`
  // when given. Running out of memory or descriptors while a clip file is read is thrown.
  static std::shared_ptr<PhotoZebList> ReadPhotoZebList(const std::wstring& folder, const XmlNode& list,
                                                        XMLEffectSpecs& catalogue,
                                                        UnusableClipFiles* unusable = nullptr);

  // Empty unless the last selector had no clip to choose from; then a sentence saying why. A
  // construction passes it on to the host as a remark.
  const std::string& CompositionNote() const { return compositionNote_; }
  // Empty unless the last selector found no clip list to read; then the line that ends every
  // construction until the next selector.
  const std::string& ClipListFailure() const { return clipListFailure_; }
  // The lines naming the clip files of the list that the last selector found missing or
  // unusable (UnusableClipFiles), left out of its clips; a construction passes them on to the
  // host as remarks.
  const std::vector<std::string>& ClipFileRemarks() const { return clipFileRemarks_; }

  // Where a developer's trace of the clip lists goes (the composition note); none by default.
  std::FILE* debugStream = nullptr;

  HRESULT Initialize() override;

 protected:
  PhotoBase();
  ~PhotoBase() override;

  HRESULT ComputeDurations(IVXAppInfo* appInfo, float* minDuration, float* maxDuration,
                           float* defaultDuration) override;
  void Construct(IVXAppInfo* appInfo, constr::MusicData* music, constr::VideoData* video, ULONG* preferenceFlags,
                 LONG* makeStatus, destl::TimeLine* timeline) override;
  void ComposeEffects(IVXAppInfo* appInfo, WorkLists& lists) override;

  using ClipEffects = std::vector<std::shared_ptr<MPEffectParam>>;

  // The steps of ComposeEffects after the pictures' pan and zoom: one clip, or a chain of clips,
  // on every cut, then the effect over the whole production.
  void LayClips(WorkLists& lists) const;
  void LayGlobalEffect(WorkLists& lists) const;
  // The clip laid k-th on a cut showing `item` (-1 for none): the portrait or landscape clip in
  // turn, by the item's orientation.
  std::shared_ptr<MPEffectParam> OneClip(int item, int k, const ClipEffects& portrait,
                                         const ClipEffects& landscape) const;
  // The chained clips as one effect: copies of the chosen landscape clips, each narrowed to its
  // share of the cut, the later ones sub-effects of the first.
  static std::shared_ptr<MPEffectParam> ClipChain(const std::vector<ChainLink>& links, const ClipEffects& landscape);

  // Each style class makes sure the photo selector exists (PrepareCutPointSelector) and sets its
  // curves; run by Initialize (through SetupStyle), ComputeDurations and Construct.
  virtual void SetupCutPointSelector() = 0;
  // The numbered clips "P001.zeb", "P002.zeb", ... up to the first that has no length.
  virtual void LoadPZebClips(Effects& effects, std::vector<float>& durations);
  // The numbered clips "001.zeb", "002.zeb", ... likewise.
  virtual void LoadZebClips(Effects& effects, std::vector<float>& durations);

  // Puts a PhotoCutPointSelector in the cut-point selector's place unless it is already there;
  // nothing without a kept application object.
  void PrepareCutPointSelector();

  // The clip player on a clip file of `folder`.
  static std::shared_ptr<MPEffectParam> ClipEffect(const std::wstring& folder, const std::wstring& file);
  // The clip effect for a clip file of the data folder.
  std::shared_ptr<MPEffectParam> MakeClipEffect(const std::wstring& file) const;

  // The photo selector: the object in the cut-point selector's place (which owns it) when that is
  // the PhotoCutPointSelector made here, null otherwise. Initialize and PrepareCutPointSelector
  // keep the two in step; read the selector through this member, never by casting the place.
  PhotoCutPointSelector* photoSelector_ = nullptr;
  std::vector<double> rotations_;
  std::vector<char> portraitFlags_;
  // The pictures' sizes as the orientation analysis read them; the pan and zoom of the
  // composition reads its sizes through them instead of opening every picture again.
  effects::PictureSizes pictureSizes_;
  bool chainClips = true;
  ComPtr<IVXAppInfo> keptAppInfo_;
  constr::MusicData keptMusic_;
  constr::VideoData keptVideo_;
  std::shared_ptr<XMLEffectSpecs> effectSpecs_;

 private:
  void KeepAppInfo(IVXAppInfo* appInfo);
  void LoadNumberedClips(const wchar_t* pattern, Effects& effects, std::vector<float>& durations);

  std::string compositionNote_;
  std::string clipListFailure_;
  std::vector<std::string> clipFileRemarks_;
};

}  // namespace style
