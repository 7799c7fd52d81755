// Pictures: size from the file header, decoding to 8-bit RGB(A), and small thumbnails.
//
// JPEG goes through libjpeg-turbo, PNG, BMP and GIF (first frame) through stb_image; the format
// is recognised from the first bytes of the file, never from its name. Sizes are the stored ones:
// no EXIF orientation is applied (rotation is the host's business).
//
// Thumbnails: a JPEG that carries an embedded EXIF thumbnail (as cameras write it) is scaled from
// that thumbnail; otherwise the main picture is scaled, a JPEG being decoded with
// DCT-domain scaling (never at full size when a smaller scale suffices) and streamed row by row
// into the scaler. The thumbnail takes exactly the asked size (the aspect is not kept).
//
// Every function is safe on any input: a missing, unreadable, truncated, oversized or malformed
// file gives a status other than Ok and leaves the output empty; a broken embedded thumbnail falls
// back to the main picture. All functions may be called from several threads at once.
//
// Running out of memory is not a property of the picture (it depends on the machine, the moment
// and what else runs): it is never a status. Every function that reads or decodes a picture
// throws std::bad_alloc when memory runs out, whether in this layer or in a decoder, and leaves
// nothing held. "Too large" is decided by the fixed limits alone (kMaxPixels, the file size limit).
// The same holds for the file descriptors a picture file needs: an opening or a read that the
// system refuses for want of descriptors throws ResourceRefused, and one refused for want of
// kernel memory (ENOMEM) throws std::bad_alloc. A file that is missing, may not be read or
// cannot be read for any other reason gives OpenFailed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace imaging {

// The system refused a picture file a resource that is no property of the picture: the process
// (EMFILE) or the whole system (ENFILE) has no file descriptor left. what() says so and names the
// file ("too many open files: the picture file '/p/a.jpg' cannot be opened").
class ResourceRefused : public std::runtime_error {
 public:
  ResourceRefused(int error, const std::string& path);
  ResourceRefused(const ResourceRefused&) = default;
  ~ResourceRefused() override;

  // The errno value the system answered: EMFILE or ENFILE.
  int Error() const { return error_; }
  const std::string& Path() const { return path_; }
  // What ran out, in words for the user: "too many open files" (the process's own limit) or "too
  // many open files in the system".
  const char* Shortage() const;

 private:
  int error_;
  std::string path_;
};

enum class PictureFormat { Unknown, Jpeg, Png, Bmp, Gif };

enum class ImageStatus {
  Ok,
  OpenFailed,       // the file cannot be opened or read
  UnknownFormat,    // not a JPEG, PNG, BMP or GIF
  Truncated,        // the data ends before the picture does
  Corrupt,          // the data is malformed
  TooLarge,         // the picture or its file is larger than this layer's fixed limits (see kMaxPixels)
  InvalidArgument,  // a thumbnail size below 1, a channel count other than 3 or 4, a null output
};

// A short English text for a status, e.g. "truncated picture data".
const char* StatusText(ImageStatus status);

// The largest picture (width x height) that is decoded at full size; larger ones give TooLarge.
// 2^27 pixels holds a 16384 x 8192 panorama exactly and the largest camera stills (about 100
// megapixels) with room; decoded with alpha that is 512 MiB, as much as one picture may take
// here. Thumbnails of JPEGs are streamed and are limited only by the scaled size.
inline constexpr std::int64_t kMaxPixels = std::int64_t{1} << 27;

// The most pixels a GIF may claim per byte of its file; a GIF that claims more cannot fill its
// picture and gives Truncated before anything is decoded. An LZW code of c bits (c <= 12) stands
// for fewer than 2^c pixels, so no GIF codes more than 4096 / 12 pixels per bit, 2731 per byte;
// the limit leaves room above that. Without it a few dozen bytes claiming a picture of 10000 x
// 10000 would cost the time and memory of one, as the decoder fills what the data leaves out with
// the background colour. (A PNG's decoder refuses data too short for its picture, a BMP's is
// checked against its rows, and a JPEG's decoding stops where its data ends.)
inline constexpr std::int64_t kMaxGifPixelsPerByte = 4096;

// Decoded pixels, row by row from the top left, `channels` bytes per pixel (3: R, G, B; 4: R, G,
// B, A), rows without padding.
struct Image {
  int width = 0;
  int height = 0;
  int channels = 0;
  std::vector<std::uint8_t> pixels;

  bool Empty() const { return width <= 0 || height <= 0 || pixels.empty(); }
  const std::uint8_t* Pixel(int x, int y) const {
    return pixels.data() + (static_cast<std::size_t>(y) * width + x) * channels;
  }
  std::uint8_t* Pixel(int x, int y) {
    return pixels.data() + (static_cast<std::size_t>(y) * width + x) * channels;
  }
};

// Paths are narrow UTF-8 (the file system's own names); the wide overloads convert first.
PictureFormat DetectFormat(const std::uint8_t* data, std::size_t size);

// Width and height from the header, without decoding the picture.
ImageStatus ReadPictureSize(const std::string& path, int* width, int* height);
ImageStatus ReadPictureSize(const std::wstring& path, int* width, int* height);

// The whole picture at its stored size; channels 3 (RGB) or 4 (RGBA, opaque where the file has
// no alpha).
ImageStatus DecodePicture(const std::string& path, int channels, Image* out);
ImageStatus DecodePicture(const std::wstring& path, int channels, Image* out);
ImageStatus DecodePictureMemory(const std::uint8_t* data, std::size_t size, int channels, Image* out);

// A width x height RGB thumbnail, from the embedded thumbnail when there is a usable one.
ImageStatus MakeThumbnail(const std::string& path, int width, int height, Image* out);
ImageStatus MakeThumbnail(const std::wstring& path, int width, int height, Image* out);
ImageStatus MakeThumbnailMemory(const std::uint8_t* data, std::size_t size, int width, int height,
                                Image* out);

// Where the embedded EXIF thumbnail (a JPEG) lies inside a JPEG file's data; false when there is
// none or the EXIF block is malformed. Only checks the structure, not the thumbnail's data.
bool FindExifThumbnail(const std::uint8_t* data, std::size_t size, std::size_t* offset,
                       std::size_t* length);

// Scales by area averaging (each output pixel the coverage-weighted mean of the source pixels
// under it, rounded to nearest); works for reduction and enlargement alike, aspect not kept.
Image ResizeArea(const Image& source, int width, int height);

}  // namespace imaging
