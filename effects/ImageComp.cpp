#include "effects/ImageComp.h"

#include <cmath>
#include <string>
#include <utility>

#include "platform/com/bstr.h"
#include "platform/com/comptr.h"
#include "platform/imaging/imaging.h"

namespace effects {

namespace {

template <class T>
ComPtr<T> Query(IUnknown* object) {
  T* out = nullptr;
  if (!object || FAILED(object->QueryInterface(T::iid, reinterpret_cast<void**>(&out)))) return {};
  return ComPtr<T>::Adopt(out);
}

ComPtr<IVXMediaSource> GetVisualSource(IVXSourceList* list, int index) {
  IVXMediaSource* source = nullptr;
  if (!list || FAILED(list->GetSource(VX_SOURCE_TYPE_VISUAL, index, &source))) return {};
  return ComPtr<IVXMediaSource>::Adopt(source);
}

// The picture's file path, empty when the host gives none.
std::wstring SourcePath(IVXMediaSource* source) {
  BSTR name = nullptr;
  if (FAILED(source->GetName(&name, nullptr)) || !name) return {};
  std::wstring path(name, SysStringLen(name));
  SysFreeString(name);
  return path;
}

// An odd number of quarter turns: k = trunc((rotation + 45) / 90), negative odd values included,
// so -90 gives k = 0.
bool QuarterTurned(double rotation) {
  if (!std::isfinite(rotation)) return false;
  const double k = std::trunc((rotation + 45.0) / 90.0);
  return std::fmod(k, 2.0) != 0.0;
}

}  // namespace

void ImageComp::AnalyseImages(IVXAppInfo* appInfo, std::vector<double>& rotations, std::vector<char>& portrait,
                              std::vector<int>* widths, std::vector<int>* heights) {
  ComPtr<IVXSourceList> list = Query<IVXSourceList>(appInfo);
  LONG count = 0;
  if (!list || FAILED(list->GetCount(VX_SOURCE_TYPE_VISUAL, &count)) || count < 0) count = 0;
  const std::size_t n = static_cast<std::size_t>(count);

  rotations.assign(n, 0.0);
  portrait.assign(n, 0);
  const bool sizes = widths && heights;
  if (sizes) {
    widths->assign(n, -1);
    heights->assign(n, -1);
  }

  for (std::size_t i = 0; i < n; ++i) {
    ComPtr<IVXMediaSource> source = GetVisualSource(list.Get(), static_cast<int>(i));
    if (!source) continue;
    _VX_SOURCE_TYPE type{};
    if (FAILED(source->GetType(&type)) || type != VX_SOURCE_TYPE_IMAGE) continue;

    if (ComPtr<IVXMediaSource2> source2 = Query<IVXMediaSource2>(source.Get())) {
      double degrees = 0.0;
      if (SUCCEEDED(source2->GetRotation(&degrees))) rotations[i] = degrees;
    }

    // The size from the header; nothing is decoded.
    int w = 0, h = 0;
    const std::wstring path = SourcePath(source.Get());
    if (path.empty() || imaging::ReadPictureSize(path, &w, &h) != imaging::ImageStatus::Ok) w = h = 0;
    bool upright = h > w;
    // Only a picture that measured has an orientation to turn; one that cannot be read stays
    // landscape.
    if (w > 0 && h > 0 && QuarterTurned(rotations[i])) {
      upright = !upright;
      std::swap(w, h);
    }
    portrait[i] = upright ? 1 : 0;
    if (sizes) {
      (*widths)[i] = w;
      (*heights)[i] = h;
    }
  }
}

}  // namespace effects
