// Owns one media type together with its format block and pUnk reference: the block goes with the
// owner, copies are deep. A copy that cannot get memory for the block keeps the record without
// it, as CopyMediaType does.
#pragma once

#include <utility>

#include "platform/des/Des.h"

class MediaType {
 public:
  MediaType() = default;
  MediaType(const MediaType& other) { CopyMediaType(&mt_, &other.mt_); }
  MediaType(MediaType&& other) noexcept : mt_(std::exchange(other.mt_, AM_MEDIA_TYPE{})) {}
  MediaType& operator=(MediaType other) noexcept {
    std::swap(mt_, other.mt_);
    return *this;
  }
  ~MediaType() { FreeMediaType(mt_); }

  const AM_MEDIA_TYPE& Get() const { return mt_; }
  // For filling in fields; a format block placed in it belongs to this owner.
  AM_MEDIA_TYPE& Get() { return mt_; }
  // An empty record for a call that fills one (IAMTimelineGroup::GetMediaType).
  AM_MEDIA_TYPE* Out() {
    Reset();
    return &mt_;
  }
  void Reset() {
    FreeMediaType(mt_);
    mt_ = AM_MEDIA_TYPE{};
  }
  // A deep copy of `source`; E_OUTOFMEMORY leaves the record without a format block.
  HRESULT CopyFrom(const AM_MEDIA_TYPE& source) {
    Reset();
    return CopyMediaType(&mt_, &source);
  }

 private:
  AM_MEDIA_TYPE mt_{};
};
