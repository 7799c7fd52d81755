/*
 * Decodes the whole picture, then area-scales it to the requested size; invalid arguments or a
 * failed decode return a status without scaling.
 */
#include "testing/TestSeams.h"

#include "platform/imaging/Imaging.h"

namespace testseams {

imaging::ImageStatus MakeThumbnailFullDecode(const std::string& path, int width, int height, imaging::Image* out) {
  if (!out || width <= 0 || height <= 0) return imaging::ImageStatus::InvalidArgument;
  *out = imaging::Image{};
  imaging::Image full;
  const imaging::ImageStatus status = imaging::DecodePicture(path, 3, &full);
  if (status != imaging::ImageStatus::Ok) return status;
  *out = imaging::ResizeArea(full, width, height);
  // A scaled result that comes back empty is reported as Corrupt.
  return out->Empty() ? imaging::ImageStatus::Corrupt : imaging::ImageStatus::Ok;
}

}  // namespace testseams
