/*
 * Reads the six start and fade points of a music track from the held host object. One helper
 * serves all six by taking the interface's getter as a member pointer, so each public getter is a
 * single call on the held object.
 */
#include "construction/AudioInfo.h"

namespace constr {

namespace {

using Getter = void (IAudioInfo::*)(float*, float*);

AudioInfo::TimePair Read(IAudioInfo* info, Getter getter) {
  AudioInfo::TimePair result{0.0f, 0.0f};
  // The getter fills both halves of the pair; with no object the zeroed pair is returned as it is.
  if (info) (info->*getter)(&result.first, &result.second);
  return result;
}

}  // namespace

AudioInfo::TimePair AudioInfo::GetStart() const { return Read(object_.get(), &IAudioInfo::GetStart); }
AudioInfo::TimePair AudioInfo::GetFadeInStart() const { return Read(object_.get(), &IAudioInfo::GetFadeInStart); }
AudioInfo::TimePair AudioInfo::GetFadeInEnd() const { return Read(object_.get(), &IAudioInfo::GetFadeInEnd); }
AudioInfo::TimePair AudioInfo::GetFadeOutStart() const { return Read(object_.get(), &IAudioInfo::GetFadeOutStart); }
AudioInfo::TimePair AudioInfo::GetFadeOutEnd() const { return Read(object_.get(), &IAudioInfo::GetFadeOutEnd); }
AudioInfo::TimePair AudioInfo::GetEnd() const { return Read(object_.get(), &IAudioInfo::GetEnd); }

}  // namespace constr
