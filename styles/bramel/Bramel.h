// The Bramel style: a photo style whose cuts follow a beat pattern scaled by the clips' speed,
// with one animated clip on every cut and four sliding transitions taken in a fixed order.
#pragma once

#include <memory>

#include "effects/MPEffectParam.h"
#include "photo/PhotoBase.h"

namespace style {

class Bramel : public PhotoBase {
 public:
  Bramel();

  // A sliding transition clip of the data folder.
  std::shared_ptr<MPEffectParam> MakeZebTransition(const char* fileName) const;

 protected:
  void SetupStyle() override;
  void SetupCutPointSelector() override;
  void SetupTransitions();
  // Ends with DataFileError when the data folder or a slide clip is not there: every transition
  // would name a file the renderer cannot find.
  void Construct(IVXAppInfo* appInfo, constr::MusicData* music, constr::VideoData* video, ULONG* preferenceFlags,
                 LONG* makeStatus, destl::TimeLine* timeline) override;
};

}  // namespace style
