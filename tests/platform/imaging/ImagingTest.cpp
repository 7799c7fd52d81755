#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/imaging/Imaging.h"
#include "tests/common/Sanitizers.h"
#include "tests/platform/imaging/PictureWriters.h"
#include "testing/TestSeams.h"

namespace {

using imaging::Image;
using imaging::ImageStatus;
using imaging::PictureFormat;

constexpr std::uint8_t kRed[3] = {220, 30, 40};
constexpr std::uint8_t kBlue[3] = {20, 40, 210};

// A picture with distinct exact colours in each quadrant, for lossless formats.
Image Quadrants(int w, int h) {
  Image img = synthetic::Uniform(w, h, 0, 0, 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = img.Pixel(x, y);
      p[0] = x < w / 2 ? 250 : 10;
      p[1] = y < h / 2 ? 200 : 60;
      p[2] = static_cast<std::uint8_t>((x * 7 + y * 3) % 256);
    }
  }
  return img;
}

bool AllNear(const Image& img, const std::uint8_t (&rgb)[3], int tolerance) {
  if (img.Empty()) return false;
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      const std::uint8_t* p = img.Pixel(x, y);
      for (int c = 0; c < 3; ++c) {
        if (std::abs(p[c] - rgb[c]) > tolerance) return false;
      }
    }
  }
  return true;
}

// A JPEG of `main` colour; with an EXIF block built from `exif` when given.
std::vector<std::uint8_t> RedJpeg(int w, int h, const std::vector<std::uint8_t>* exif = nullptr) {
  return synthetic::EncodeJpeg(synthetic::Uniform(w, h, kRed[0], kRed[1], kRed[2]), 90, exif);
}

// `jpeg` with an application block of marker `marker` and length field `length` right after its
// start marker, and nothing after the length field: a length below 2 cannot count its own two
// bytes, and the decoder reads such a block as empty.
std::vector<std::uint8_t> WithBareAppBlock(std::vector<std::uint8_t> jpeg, std::uint8_t marker, std::uint8_t length) {
  const std::uint8_t block[4] = {0xFF, marker, 0, length};
  jpeg.insert(jpeg.begin() + 2, block, block + 4);
  return jpeg;
}

std::vector<std::uint8_t> BlueThumbnail() {
  return synthetic::EncodeJpeg(synthetic::Uniform(160, 120, kBlue[0], kBlue[1], kBlue[2]), 80);
}

class Imaging : public ::testing::Test {
 protected:
  testpics::TempFolder dir;
};

// ---- Formats: header sizes and decoding --------------------------------------------------------

TEST_F(Imaging, EveryFormatGivesItsStoredSizeAndPixels) {
  const Image quads = Quadrants(37, 23);
  const std::uint8_t palette[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  // 5 x 3 GIF: index (x + y) % 4.
  std::vector<std::uint8_t> indices;
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) indices.push_back(static_cast<std::uint8_t>((x + y) % 4));
  }
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    PictureFormat format;
    int width, height;
    bool lossless;
  };
  const Case cases[] = {
      {"q.png", testpics::EncodePng(quads), PictureFormat::Png, 37, 23, true},
      {"q.bmp", testpics::EncodeBmp(quads), PictureFormat::Bmp, 37, 23, true},
      {"q.jpg", RedJpeg(37, 23), PictureFormat::Jpeg, 37, 23, false},
      {"g.gif", testpics::EncodeGif(5, 3, palette, indices), PictureFormat::Gif, 5, 3, true},
      // The format comes from the data, not from the name.
      {"png-named.jpg", testpics::EncodePng(quads), PictureFormat::Png, 37, 23, true},
      // Application blocks whose length fields (0, 1) are below the two bytes they take: the
      // decoder reads them as empty blocks, and the size reader must agree.
      {"app1-length-0.jpg", WithBareAppBlock(RedJpeg(37, 23), 0xE1, 0), PictureFormat::Jpeg, 37, 23, false},
      {"app0-length-1.jpg", WithBareAppBlock(RedJpeg(37, 23), 0xE0, 1), PictureFormat::Jpeg, 37, 23, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.Write(c.name, c.bytes);
    EXPECT_EQ(imaging::DetectFormat(c.bytes.data(), c.bytes.size()), c.format);
    int w = 0, h = 0;
    ASSERT_EQ(imaging::ReadPictureSize(path, &w, &h), ImageStatus::Ok);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    Image img;
    ASSERT_EQ(imaging::DecodePicture(path, 3, &img), ImageStatus::Ok);
    ASSERT_EQ(img.width, c.width);
    ASSERT_EQ(img.height, c.height);
    ASSERT_EQ(img.channels, 3);
    if (c.format == PictureFormat::Gif) {
      for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
          const std::uint8_t* want = palette + 3 * ((x + y) % 4);
          EXPECT_EQ(std::vector<int>(img.Pixel(x, y), img.Pixel(x, y) + 3),
                    std::vector<int>(want, want + 3))
              << x << "," << y;
        }
      }
    } else if (c.lossless) {
      EXPECT_EQ(img.pixels, quads.pixels);
    } else {
      EXPECT_TRUE(AllNear(img, kRed, 3));
    }
  }
}

TEST_F(Imaging, FourChannelsKeepAlphaOrMakeItOpaque) {
  Image rgba;
  rgba.width = 3;
  rgba.height = 2;
  rgba.channels = 4;
  rgba.pixels = {1, 2, 3, 0, 4, 5, 6, 64, 7, 8, 9, 128, 10, 11, 12, 192, 13, 14, 15, 255, 16, 17, 18, 32};
  Image img;
  ASSERT_EQ(imaging::DecodePicture(dir.Write("a.png", testpics::EncodePng(rgba)), 4, &img), ImageStatus::Ok);
  EXPECT_EQ(img.pixels, rgba.pixels);

  ASSERT_EQ(imaging::DecodePicture(dir.Write("r.jpg", RedJpeg(16, 8)), 4, &img), ImageStatus::Ok);
  ASSERT_EQ(img.channels, 4);
  for (std::size_t i = 3; i < img.pixels.size(); i += 4) ASSERT_EQ(img.pixels[i], 255);
}

TEST_F(Imaging, WideAndNonAsciiPaths) {
  const std::string path = dir.Write("bild_\xC3\xA4\xE2\x82\xAC.jpg", RedJpeg(20, 10));
  const std::string folder = dir.File("");
  const std::wstring wide = std::wstring(folder.begin(), folder.end()) + L"bild_\u00E4\u20AC.jpg";
  int w = 0, h = 0;
  ASSERT_EQ(imaging::ReadPictureSize(wide, &w, &h), ImageStatus::Ok);
  EXPECT_EQ(w, 20);
  Image thumb;
  EXPECT_EQ(imaging::MakeThumbnail(wide, 40, 30, &thumb), ImageStatus::Ok);
  EXPECT_TRUE(AllNear(thumb, kRed, 3));
}

// ---- Scaling -----------------------------------------------------------------------------------

TEST(ResizeArea, AveragesExactlyByCoveredArea) {
  Image row;
  row.width = 3;
  row.height = 1;
  row.channels = 1;
  row.pixels = {0, 90, 180};
  // Two outputs over three inputs: 1.5 inputs each, the middle one split.
  EXPECT_EQ(imaging::ResizeArea(row, 2, 1).pixels, (std::vector<std::uint8_t>{30, 150}));
  // Halving rounds the exact mean half up.
  Image block;
  block.width = 2;
  block.height = 2;
  block.channels = 1;
  block.pixels = {10, 11, 12, 12};
  EXPECT_EQ(imaging::ResizeArea(block, 1, 1).pixels, (std::vector<std::uint8_t>{11}));  // 11.25
  // Enlarging repeats, blending only where an output pixel straddles two inputs.
  EXPECT_EQ(imaging::ResizeArea(row, 6, 1).pixels, (std::vector<std::uint8_t>{0, 0, 90, 90, 180, 180}));
  EXPECT_EQ(imaging::ResizeArea(row, 4, 1).pixels, (std::vector<std::uint8_t>{0, 60, 120, 180}));
  // A uniform picture stays exactly uniform at any size.
  const Image uniform = synthetic::Uniform(977, 641, 201, 7, 99);
  const Image small = imaging::ResizeArea(uniform, 40, 30);
  EXPECT_TRUE(AllNear(small, {201, 7, 99}, 0));
  EXPECT_TRUE(imaging::ResizeArea(uniform, 0, 30).Empty());
}

TEST_F(Imaging, ThumbnailTakesTheAskedSizeWithoutKeepingTheAspect) {
  for (const auto& [w, h] : {std::pair{400, 100}, std::pair{10, 30}, std::pair{1, 1}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    Image thumb;
    ASSERT_EQ(imaging::MakeThumbnail(dir.Write("p.png", testpics::EncodePng(synthetic::Uniform(w, h, 5, 6, 7))), 40,
                                     30, &thumb),
              ImageStatus::Ok);
    EXPECT_EQ(thumb.width, 40);
    EXPECT_EQ(thumb.height, 30);
    EXPECT_EQ(thumb.channels, 3);
    EXPECT_TRUE(AllNear(thumb, {5, 6, 7}, 0));
  }
}

TEST_F(Imaging, ScaledJpegDecodingMatchesAFullDecode) {
  // DCT-domain scaling must give practically the picture a full decode and area scaling give.
  const std::string path = dir.Write("photo.jpg", synthetic::EncodeJpeg(synthetic::PhotoLike(1280, 960, 7), 90));
  Image fast, full;
  ASSERT_EQ(imaging::MakeThumbnail(path, 40, 30, &fast), ImageStatus::Ok);
  ASSERT_EQ(testseams::MakeThumbnailFullDecode(path, 40, 30, &full), ImageStatus::Ok);
  ASSERT_EQ(fast.pixels.size(), full.pixels.size());
  double sum = 0;
  int worst = 0;
  for (std::size_t i = 0; i < fast.pixels.size(); ++i) {
    const int d = std::abs(fast.pixels[i] - full.pixels[i]);
    sum += d;
    worst = std::max(worst, d);
  }
  EXPECT_LT(sum / static_cast<double>(fast.pixels.size()), 1.5);
  EXPECT_LE(worst, 12);
}

// ---- Embedded thumbnails -----------------------------------------------------------------------

TEST_F(Imaging, EmbeddedThumbnailIsUsedAndSizesStayTheMainPicture) {
  const std::vector<std::uint8_t> exif = synthetic::ExifWithThumbnail(BlueThumbnail());
  const std::vector<std::uint8_t> bytes = RedJpeg(320, 240, &exif);
  std::size_t offset = 0, length = 0;
  ASSERT_TRUE(imaging::FindExifThumbnail(bytes.data(), bytes.size(), &offset, &length));
  EXPECT_EQ(length, BlueThumbnail().size());
  EXPECT_EQ(bytes[offset], 0xFF);
  EXPECT_EQ(bytes[offset + 1], 0xD8);

  const std::string path = dir.Write("cam.jpg", bytes);
  Image thumb;
  ASSERT_EQ(imaging::MakeThumbnail(path, 40, 30, &thumb), ImageStatus::Ok);
  EXPECT_TRUE(AllNear(thumb, kBlue, 3));
  // The plain path and every other query see the main picture.
  ASSERT_EQ(testseams::MakeThumbnailFullDecode(path, 40, 30, &thumb), ImageStatus::Ok);
  EXPECT_TRUE(AllNear(thumb, kRed, 3));
  int w = 0, h = 0;
  ASSERT_EQ(imaging::ReadPictureSize(path, &w, &h), ImageStatus::Ok);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
  Image full;
  ASSERT_EQ(imaging::DecodePicture(path, 3, &full), ImageStatus::Ok);
  EXPECT_EQ(full.width, 320);
  EXPECT_TRUE(AllNear(full, kRed, 3));

  // Big-endian EXIF blocks (as some cameras write them) are read too.
  const std::vector<std::uint8_t> motorola = synthetic::ExifWithThumbnail(BlueThumbnail(), 0xFFFFFFFFu, 0xFFFFFFFFu, true);
  ASSERT_EQ(imaging::MakeThumbnail(dir.Write("mm.jpg", RedJpeg(320, 240, &motorola)), 40, 30, &thumb), ImageStatus::Ok);
  EXPECT_TRUE(AllNear(thumb, kBlue, 3));

  // Without an EXIF block the main picture is scaled.
  ASSERT_EQ(imaging::MakeThumbnail(dir.Write("plain.jpg", RedJpeg(320, 240)), 40, 30, &thumb), ImageStatus::Ok);
  EXPECT_TRUE(AllNear(thumb, kRed, 3));
}

TEST_F(Imaging, BrokenEmbeddedThumbnailFallsBackToTheMainPicture) {
  const std::vector<std::uint8_t> good = BlueThumbnail();
  std::vector<std::uint8_t> halfThumb(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
  std::vector<std::uint8_t> garbage(good.size(), 0x5A);
  garbage[0] = 0xFF;
  garbage[1] = 0xD8;
  struct Case {
    const char* what;
    std::vector<std::uint8_t> exif;
  };
  const Case cases[] = {
      {"offset past the block", synthetic::ExifWithThumbnail(good, 60000)},
      {"length past the block", synthetic::ExifWithThumbnail(good, 0xFFFFFFFFu, 70000)},
      {"offset wrapping around", synthetic::ExifWithThumbnail(good, 0xFFFFFFF0u)},
      {"zero length", synthetic::ExifWithThumbnail(good, 0xFFFFFFFFu, 0)},
      {"not a JPEG where it points", synthetic::ExifWithThumbnail(good, 8)},
      {"thumbnail data cut in half", synthetic::ExifWithThumbnail(halfThumb)},
      {"thumbnail data garbage", synthetic::ExifWithThumbnail(garbage)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Image thumb;
    ASSERT_EQ(imaging::MakeThumbnail(dir.Write("broken.jpg", RedJpeg(160, 120, &c.exif)), 40, 30, &thumb),
              ImageStatus::Ok);
    EXPECT_TRUE(AllNear(thumb, kRed, 3));
  }
}

TEST_F(Imaging, HeadersAndThumbnailsBehindLargeMetadataBlocksAreFound) {
  // Five 60 KB APP2 blocks right after the start marker push the EXIF block and the frame header
  // past the first 256 KB.
  const std::vector<std::uint8_t> exif = synthetic::ExifWithThumbnail(BlueThumbnail());
  std::vector<std::uint8_t> bytes = RedJpeg(64, 48, &exif);
  std::vector<std::uint8_t> blocks;
  for (int i = 0; i < 5; ++i) {
    const std::size_t length = 60000;
    blocks.push_back(0xFF);
    blocks.push_back(0xE2);
    blocks.push_back(static_cast<std::uint8_t>(length >> 8));
    blocks.push_back(static_cast<std::uint8_t>(length));
    blocks.insert(blocks.end(), length - 2, static_cast<std::uint8_t>(i));
  }
  bytes.insert(bytes.begin() + 2, blocks.begin(), blocks.end());
  const std::string path = dir.Write("meta.jpg", bytes);
  int w = 0, h = 0;
  ASSERT_EQ(imaging::ReadPictureSize(path, &w, &h), ImageStatus::Ok);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 48);
  Image thumb;
  ASSERT_EQ(imaging::MakeThumbnail(path, 40, 30, &thumb), ImageStatus::Ok);
  EXPECT_TRUE(AllNear(thumb, kBlue, 3));
}

TEST_F(Imaging, SizesBehindMetadataOfAnyLengthAreRead) {
  // Metadata of a few hundred bytes to a hundred kilobytes before the header that holds the
  // size: a JPEG's APP2 blocks before its frame header, and a paletted PNG's text chunk before
  // the palette and data chunks that its size reading must reach.
  for (std::size_t metadata : {300u, 5000u, 20000u, 100000u}) {
    SCOPED_TRACE(metadata);
    std::vector<std::uint8_t> jpeg = RedJpeg(64, 48);
    std::vector<std::uint8_t> blocks;
    for (std::size_t left = metadata; left > 0;) {
      const std::size_t length = std::min<std::size_t>(left, 60000) + 2;
      left -= length - 2;
      blocks.insert(blocks.end(), {0xFF, 0xE2, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)});
      blocks.insert(blocks.end(), length - 2, 0x41);
    }
    jpeg.insert(jpeg.begin() + 2, blocks.begin(), blocks.end());
    int w = 0, h = 0;
    ASSERT_EQ(imaging::ReadPictureSize(dir.Write("meta.jpg", jpeg), &w, &h), ImageStatus::Ok);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);

    // 7 x 5 at 8 bits per index (colour type 3). The chunks' CRCs are not checked by the
    // reader, so they are left 0; the data chunk is never reached for the size.
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto chunk = [&png](const char* type, const std::vector<std::uint8_t>& data) {
      const std::size_t n = data.size();
      png.insert(png.end(), {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                             static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)});
      png.insert(png.end(), type, type + 4);
      png.insert(png.end(), data.begin(), data.end());
      png.insert(png.end(), 4, 0);
    };
    chunk("IHDR", {0, 0, 0, 7, 0, 0, 0, 5, 8, 3, 0, 0, 0});
    std::vector<std::uint8_t> text(metadata, 'a');
    text[7] = 0;  // keyword "aaaaaaa"
    chunk("tEXt", text);
    chunk("PLTE", {255, 0, 0, 0, 0, 255});
    chunk("IDAT", std::vector<std::uint8_t>(16, 0));
    chunk("IEND", {});
    w = h = 0;
    ASSERT_EQ(imaging::ReadPictureSize(dir.Write("meta.png", png), &w, &h), ImageStatus::Ok);
    EXPECT_EQ(w, 7);
    EXPECT_EQ(h, 5);
  }
}

// ---- Failures ----------------------------------------------------------------------------------

TEST_F(Imaging, UnreadableFilesFailClearly) {
  const std::vector<std::uint8_t> jpeg = RedJpeg(64, 48);
  const std::vector<std::uint8_t> png = testpics::EncodePng(Quadrants(64, 48));
  const std::vector<std::uint8_t> bmp = testpics::EncodeBmp(Quadrants(64, 48));
  const std::uint8_t palette[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  std::vector<std::uint8_t> indices(64 * 48);
  for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint8_t>(i / 64 % 4);
  const std::vector<std::uint8_t> gif = testpics::EncodeGif(64, 48, palette, indices);
  auto head = [](const std::vector<std::uint8_t>& v, std::size_t n) {
    return std::vector<std::uint8_t>(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(n));
  };
  // A PNG header claiming 15000 x 15000 pixels (IHDR only; no data).
  std::vector<std::uint8_t> hugePng = head(png, 33);
  hugePng[16] = 0, hugePng[17] = 0, hugePng[18] = 0x3A, hugePng[19] = 0x98;
  hugePng[20] = 0, hugePng[21] = 0, hugePng[22] = 0x3A, hugePng[23] = 0x98;

  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;  // empty with missing: no file at all
    bool missing;
    ImageStatus decode;
  };
  const Case cases[] = {
      {"missing file", {}, true, ImageStatus::OpenFailed},
      {"empty file", {}, false, ImageStatus::UnknownFormat},
      {"text", {'h', 'e', 'l', 'l', 'o'}, false, ImageStatus::UnknownFormat},
      {"JPEG cut in the middle of the data", head(jpeg, jpeg.size() / 2), false, ImageStatus::Truncated},
      {"JPEG cut after its markers", head(jpeg, 200), false, ImageStatus::Truncated},
      {"JPEG start only", head(jpeg, 3), false, ImageStatus::Corrupt},
      {"PNG cut", head(png, png.size() / 2), false, ImageStatus::Corrupt},
      {"BMP cut", head(bmp, bmp.size() - 100), false, ImageStatus::Truncated},
      // The GIF's header (13 bytes), colour table (12) and image descriptor (10) are whole; its
      // image data ends inside a block, at a block's start, or lacks only the empty block that
      // closes it.
      {"GIF cut in the middle of the data", head(gif, gif.size() / 2), false, ImageStatus::Truncated},
      {"GIF cut after its first data block", head(gif, 13 + 12 + 10 + 1 + 1 + 255), false, ImageStatus::Truncated},
      {"GIF without the block that ends its data", head(gif, gif.size() - 2), false, ImageStatus::Truncated},
      {"GIF cut inside its image descriptor", head(gif, 13 + 12 + 5), false, ImageStatus::Truncated},
      {"PNG header too large", hugePng, false, ImageStatus::TooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = c.missing ? dir.File("nothing-here.jpg") : dir.Write("bad", c.bytes);
    Image img;
    EXPECT_EQ(imaging::DecodePicture(path, 3, &img), c.decode);
    EXPECT_TRUE(img.Empty());
    const ImageStatus thumb = imaging::MakeThumbnail(path, 40, 30, &img);
    EXPECT_NE(thumb, ImageStatus::Ok);
    EXPECT_TRUE(img.Empty());
    EXPECT_STRNE(imaging::StatusText(thumb), "ok");
  }
  Image img;
  EXPECT_EQ(imaging::MakeThumbnail(dir.Write("ok.jpg", jpeg), 0, 30, &img), ImageStatus::InvalidArgument);
  EXPECT_EQ(imaging::DecodePicture(dir.File("ok.jpg"), 2, &img), ImageStatus::InvalidArgument);
  // A GIF whose first frame is whole decodes without its trailer: only that frame is shown.
  const std::vector<std::uint8_t> noTrailer = head(gif, gif.size() - 1);
  ASSERT_EQ(imaging::DecodePicture(dir.Write("no-trailer.gif", noTrailer), 3, &img), ImageStatus::Ok);
  EXPECT_EQ(img.width, 64);
  EXPECT_EQ(img.Pixel(0, 47)[2], 255) << "the last row, index 3 (white)";
  int w = 0, h = 0;
  EXPECT_EQ(imaging::ReadPictureSize(dir.File("nothing-here.jpg"), &w, &h), ImageStatus::OpenFailed);
  EXPECT_EQ(imaging::ReadPictureSize(dir.Write("huge.png", hugePng), &w, &h), ImageStatus::Ok);
  EXPECT_EQ(w, 15000);
}

// Where the frame header (start of frame, FF C0) of a JPEG the tests encode begins.
std::size_t FrameHeaderAt(const std::vector<std::uint8_t>& jpeg) {
  for (std::size_t i = 2; i + 1 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) return i;
  }
  return 0;
}

// `jpeg` with `blocks` APP2 blocks of 60000 bytes right after its start marker: its frame header
// lies far behind the first head the size reader takes.
std::vector<std::uint8_t> BehindMetadata(std::vector<std::uint8_t> jpeg, int blocks) {
  std::vector<std::uint8_t> bytes;
  for (int i = 0; i < blocks; ++i) {
    bytes.insert(bytes.end(), {0xFF, 0xE2, 60000 >> 8, 60000 & 0xFF});
    bytes.insert(bytes.end(), 60000 - 2, 0x41);
  }
  jpeg.insert(jpeg.begin() + 2, bytes.begin(), bytes.end());
  return jpeg;
}

// Counts the reads of picture files while it lives; after 20 it throws, so that a reading that
// never ends fails the test instead of hanging it. `onRead` (the read's number from 1, the path)
// may change the file before the read.
class ReadWatch {
 public:
  explicit ReadWatch(std::function<void(int, const std::string&)> onRead = {}) {
    testseams::SetPictureReadHook([this, onRead](const std::string& path, std::size_t, std::size_t) {
      if (++reads_ > 20) throw std::runtime_error("the reading of " + path + " does not end");
      if (onRead) onRead(reads_, path);
    });
  }
  ~ReadWatch() { testseams::SetPictureReadHook({}); }
  int Reads() const { return reads_; }
  void Reset() { reads_ = 0; }

 private:
  int reads_ = 0;
};

// Each entry point (or the size reader alone) on a picture that cannot be loaded: not Ok and
// nothing given, after a few reads. `restore` rewrites the file before each. Returns the size
// reader's status.
ImageStatus ExpectUnloadable(const std::string& path, ReadWatch& watch, const std::function<void()>& restore,
                             bool sizeOnly = false) {
  int w = 0, h = 0;
  ImageStatus sized = ImageStatus::Ok;
  restore();
  watch.Reset();
  EXPECT_NO_THROW(sized = imaging::ReadPictureSize(path, &w, &h));
  EXPECT_NE(sized, ImageStatus::Ok);
  EXPECT_LE(watch.Reads(), 3) << "reads of the size";
  for (int thumbnail = 0; thumbnail < 2 && !sizeOnly; ++thumbnail) {
    restore();
    watch.Reset();
    Image img;
    ImageStatus status = ImageStatus::Ok;
    EXPECT_NO_THROW(status = thumbnail ? imaging::MakeThumbnail(path, 40, 30, &img) : imaging::DecodePicture(path, 3, &img));
    EXPECT_NE(status, ImageStatus::Ok) << (thumbnail ? "thumbnail" : "decoding");
    EXPECT_TRUE(img.Empty());
    EXPECT_LE(watch.Reads(), 3) << (thumbnail ? "reads of the thumbnail" : "reads of the decoding");
  }
  return sized;
}

// A file that ends before what its header announces is a picture that cannot be loaded, at
// once: the size reader does not wait for bytes that are not there.
TEST_F(Imaging, PicturesShorterThanTheirHeadersClaimCannotBeLoaded) {
  const std::vector<std::uint8_t> jpeg = RedJpeg(64, 48);
  const std::size_t frame = FrameHeaderAt(jpeg);
  ASSERT_GT(frame, 0u);
  const std::vector<std::uint8_t> png = testpics::EncodePng(Quadrants(64, 48));
  auto head = [](const std::vector<std::uint8_t>& v, std::size_t n) {
    return std::vector<std::uint8_t>(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(n));
  };
  // Two 60000-byte blocks announced after the start marker, the file ending 10000 bytes in: the
  // frame header would lie at byte 120002 or later.
  const std::vector<std::uint8_t> metadata = head(BehindMetadata(jpeg, 2), 10000);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    ImageStatus size;
  };
  const Case cases[] = {
      // Its 17-byte frame header (length 17: 8 + 3 components x 3) cut after 9 of its bytes.
      {"JPEG cut inside its frame header", head(jpeg, frame + 9), ImageStatus::Truncated},
      {"JPEG whose blocks announce more than the file holds", metadata, ImageStatus::Truncated},
      // Signature (8), then the IHDR chunk's length and type (8) and 4 of its 13 bytes.
      {"PNG cut inside its header", head(png, 20), ImageStatus::Corrupt},
  };
  ReadWatch watch;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.Write("short", c.bytes);
    EXPECT_EQ(ExpectUnloadable(path, watch, [] {}), c.size);
  }
}

// A picture rewritten in place while it is read (truncated, then written anew, as a copy over it
// does) is read as it is at that moment: shorter than its length at the opening, it ends where
// the read stops, and cannot be loaded.
TEST_F(Imaging, APictureThatShrinksWhileReadCannotBeLoaded) {
  const std::vector<std::uint8_t> jpeg = RedJpeg(64, 48);
  const std::vector<std::uint8_t> far = BehindMetadata(jpeg, 5);  // frame header near byte 300000
  const std::vector<std::uint8_t> png = testpics::EncodePng(Quadrants(64, 48));
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    int atRead;        // the read before which the file shrinks
    std::size_t keep;  // the bytes it keeps
    ImageStatus size;
    bool sizeOnly;     // the decoder reads the file in one read, before it shrinks: it may succeed
  };
  const Case cases[] = {
      {"JPEG emptied before the first read", jpeg, 1, 0, ImageStatus::UnknownFormat, false},
      {"JPEG cut before its frame header before the first read", jpeg, 1, 100, ImageStatus::Truncated, false},
      // The first head (4096 bytes) holds no frame header; the file shrinks to 5000 bytes before
      // the larger head is read.
      {"JPEG cut between two heads", far, 2, 5000, ImageStatus::Truncated, true},
      {"PNG cut inside its header before the first read", png, 1, 20, ImageStatus::Corrupt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.Write("moving", c.bytes);
    ReadWatch watch([&c](int read, const std::string& file) {
      if (read == c.atRead) std::filesystem::resize_file(file, c.keep);
    });
    const ImageStatus size = ExpectUnloadable(path, watch, [&] { dir.Write("moving", c.bytes); }, c.sizeOnly);
    EXPECT_EQ(size, c.size);
  }
}

// Files of a few dozen bytes whose headers claim pictures of many megapixels (found by fuzzing and
// by hand): each is refused before anything is decoded, where it used to cost seconds and a
// gigabyte. The header itself stays readable.
TEST_F(Imaging, PicturesTheirBytesCannotHoldAreRefusedBeforeDecoding) {
  struct Fixture {
    const char* file;
    int width, height;
  };
  // A 1 x 1 frame on a screen of 11585 x 11585 (134.2 million pixels, under the 2^27 cap) in 35
  // bytes; a 981-byte fuzzed GIF whose screen is 54533 x 107 (5.8 million pixels, more than
  // 4096 x 981 = 4.0 million); a BMP with the old 12-byte header claiming 10000 x 10000 in 34
  // bytes, whose missing rows were read as zeros.
  for (const Fixture& f : {Fixture{"screen_11585x11585_over_35_bytes.gif", 11585, 11585},
                           Fixture{"screen_54533x107_over_981_bytes.gif", 54533, 107},
                           Fixture{"core_header_10000x10000_over_34_bytes.bmp", 10000, 10000}}) {
    SCOPED_TRACE(f.file);
    const std::string path = std::string(VX_TEST_DATA_DIR) + "/claims/" + f.file;
    int w = 0, h = 0;
    ASSERT_EQ(imaging::ReadPictureSize(path, &w, &h), ImageStatus::Ok);
    EXPECT_EQ(w, f.width);
    EXPECT_EQ(h, f.height);
    for (int channels : {3, 4}) {
      Image img;
      EXPECT_EQ(imaging::DecodePicture(path, channels, &img), ImageStatus::Truncated);
      EXPECT_TRUE(img.Empty());
    }
    Image thumb;
    EXPECT_EQ(imaging::MakeThumbnail(path, 40, 30, &thumb), ImageStatus::Truncated);
    EXPECT_TRUE(thumb.Empty());
  }
}

// Found by fuzzing: a JPEG whose header reader and decoder disagreed on its size. After the start
// marker come a fill byte, FF 00 (a stuffed zero, which is no marker) and two stray bytes, then
// an APP1 block at byte 7 of length 0x246 holding a copy of a frame header for 32 x 24 at byte
// 0x106. Taken for a segment, FF 00 with its "length" 0x0100 led the reader 258 bytes on, onto
// that copy: 32 x 24. The decoder skips FF 00 and the stray bytes, then the whole APP1 block, and
// reads the picture's own frame header at byte 0x2D9: 32 x 3. Both now say 32 x 3.
TEST_F(Imaging, AStuffedZeroBetweenSegmentsIsNoMarker) {
  const std::string path = std::string(VX_TEST_DATA_DIR) + "/claims/stuffed_zero_before_app1.jpg";
  int w = 0, h = 0;
  ASSERT_EQ(imaging::ReadPictureSize(path, &w, &h), ImageStatus::Ok);
  EXPECT_EQ(w, 32);
  EXPECT_EQ(h, 3);
  Image img;
  ASSERT_EQ(imaging::DecodePicture(path, 3, &img), ImageStatus::Ok);
  EXPECT_EQ(img.width, 32);
  EXPECT_EQ(img.height, 3);
}

// A GIF may claim 4096 pixels per byte of its file and no more. The 35-byte GIF above with its
// screen set to 4096 x 35 claims exactly 4096 x 35 pixels: it decodes, its one coded pixel (index
// 1, white) at the top left and the rest the background (index 0, black). One column more is
// refused.
TEST_F(Imaging, GifClaimsAreBoundByTheirSize) {
  std::ifstream in(std::string(VX_TEST_DATA_DIR) + "/claims/screen_11585x11585_over_35_bytes.gif", std::ios::binary);
  std::vector<std::uint8_t> gif((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(gif.size(), 35u);
  auto withScreen = [&](int width, int height) {
    std::vector<std::uint8_t> bytes = gif;
    bytes[6] = static_cast<std::uint8_t>(width), bytes[7] = static_cast<std::uint8_t>(width >> 8);
    bytes[8] = static_cast<std::uint8_t>(height), bytes[9] = static_cast<std::uint8_t>(height >> 8);
    return bytes;
  };
  Image img;
  const std::vector<std::uint8_t> full = withScreen(4096, 35);
  ASSERT_EQ(imaging::DecodePictureMemory(full.data(), full.size(), 3, &img), ImageStatus::Ok);
  ASSERT_EQ(img.width, 4096);
  ASSERT_EQ(img.height, 35);
  EXPECT_EQ(img.Pixel(0, 0)[0], 255);
  EXPECT_EQ(img.Pixel(1, 0)[0], 0);
  EXPECT_EQ(img.Pixel(4095, 34)[2], 0);
  const std::vector<std::uint8_t> over = withScreen(4097, 35);
  EXPECT_EQ(imaging::DecodePictureMemory(over.data(), over.size(), 3, &img), ImageStatus::Truncated);
  EXPECT_TRUE(img.Empty());
}

// A BMP with the old 12-byte header (16-bit sizes) decodes when its rows are all there and is
// Truncated when they are not: 2 x 2 pixels of 24 bits, rows padded to 8 bytes, stored bottom
// up after the 26 bytes of headers.
TEST_F(Imaging, CoreHeaderBmpRowsMustFit) {
  std::vector<std::uint8_t> bmp = {'B', 'M', 42, 0, 0, 0, 0, 0, 0, 0, 26, 0, 0, 0,  // file header
                                   12, 0, 0, 0, 2, 0, 2, 0, 1, 0, 24, 0,            // core header
                                   0, 0, 255, 0, 255, 0, 0, 0,                      // bottom: red, green
                                   255, 0, 0, 255, 255, 255, 0, 0};                 // top: blue, white
  Image img;
  ASSERT_EQ(imaging::DecodePictureMemory(bmp.data(), bmp.size(), 3, &img), ImageStatus::Ok);
  ASSERT_EQ(img.width, 2);
  ASSERT_EQ(img.height, 2);
  const std::uint8_t* topLeft = img.Pixel(0, 0);
  const std::uint8_t* bottomLeft = img.Pixel(0, 1);
  EXPECT_EQ((std::vector<int>{topLeft[0], topLeft[1], topLeft[2]}), (std::vector<int>{0, 0, 255}));
  EXPECT_EQ((std::vector<int>{bottomLeft[0], bottomLeft[1], bottomLeft[2]}), (std::vector<int>{255, 0, 0}));
  bmp.pop_back();
  EXPECT_EQ(imaging::DecodePictureMemory(bmp.data(), bmp.size(), 3, &img), ImageStatus::Truncated);
  EXPECT_TRUE(img.Empty());
}

// Where a JPEG's entropy-coded data begins: after the start-of-scan segment.
std::size_t ScanStart(const std::vector<std::uint8_t>& jpeg) {
  for (std::size_t i = 2; i + 3 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) return i + 2 + (static_cast<std::size_t>(jpeg[i + 2]) << 8 | jpeg[i + 3]);
  }
  return 0;
}

// The largest resident size this process has had, in KiB, since ResetPeakMemory.
long PeakMemoryKib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}
bool ResetPeakMemory() { return static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5"); }

// A JPEG whose data stops inside its scan, closed with an end marker as a careless cutter leaves
// it: the library only warns (its data segment ends early) and would pad the rest with grey.
TEST_F(Imaging, AJpegCutInsideItsScanIsNeverOk) {
  const std::vector<std::uint8_t> whole = synthetic::EncodeJpeg(synthetic::PhotoLike(96, 64, 3), 85);
  const std::size_t scan = ScanStart(whole);
  ASSERT_GT(scan, 0u);
  ASSERT_LT(scan + 200, whole.size());
  std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(scan + 100));
  cut.push_back(0xFF);
  cut.push_back(0xD9);
  Image img;
  EXPECT_EQ(imaging::DecodePictureMemory(cut.data(), cut.size(), 3, &img), ImageStatus::Truncated);
  EXPECT_TRUE(img.Empty());
  EXPECT_NE(imaging::MakeThumbnailMemory(cut.data(), cut.size(), 40, 30, &img), ImageStatus::Ok);
  EXPECT_TRUE(img.Empty());
  // Bits that are no code: FF 00 is a stuffed FF, so FF 00 FF 00 ... reads as nothing but ones,
  // and no Huffman code is 16 ones.
  std::vector<std::uint8_t> garbled = whole;
  for (std::size_t i = scan + 20; i < scan + 120; i += 2) garbled[i] = 0xFF, garbled[i + 1] = 0x00;
  EXPECT_EQ(imaging::DecodePictureMemory(garbled.data(), garbled.size(), 3, &img), ImageStatus::Corrupt);
  EXPECT_TRUE(img.Empty());

  // The same cut file with its frame header claiming 11585 x 11585 (0x2D41), just within the
  // pixel limit: 11585 x 11585 x 3 bytes would be 402 MB of grey. It stops at the first damaged
  // row instead, without taking the memory (measured only without a sanitizer).
  std::vector<std::uint8_t> huge = cut;
  std::size_t sof = 0;
  for (std::size_t i = 2; i + 8 < huge.size() && !sof; ++i) {
    if (huge[i] == 0xFF && huge[i + 1] == 0xC0) sof = i;
  }
  ASSERT_GT(sof, 0u);
  huge[sof + 5] = 0x2D, huge[sof + 6] = 0x41, huge[sof + 7] = 0x2D, huge[sof + 8] = 0x41;
  int w = 0, h = 0;
  ASSERT_EQ(imaging::ReadPictureSize(dir.Write("huge.jpg", huge), &w, &h), ImageStatus::Ok);
  ASSERT_EQ(w, 11585);
  const bool measured = ResetPeakMemory();
  const long before = PeakMemoryKib();
  EXPECT_EQ(imaging::DecodePictureMemory(huge.data(), huge.size(), 3, &img), ImageStatus::Truncated);
  EXPECT_TRUE(img.Empty());
  EXPECT_NE(imaging::MakeThumbnailMemory(huge.data(), huge.size(), 40, 30, &img), ImageStatus::Ok);
  if (!testenv::kUnderSanitizer && measured && before > 0) {
    EXPECT_LT(PeakMemoryKib() - before, 100L * 1024) << "KiB more at the peak";
  }
}

// A PNG may hold image-data chunks of no bytes; they change nothing.
TEST_F(Imaging, EmptyImageDataChunksOfAPngAreHarmless) {
  const Image quads = Quadrants(40, 30);
  const std::vector<std::uint8_t> png = testpics::EncodePng(quads);
  // Signature (8) and the IHDR chunk (4 + 4 + 13 + 4) come first; then an empty IDAT with its CRC
  // (zlib's crc32 of "IDAT" is 0x35AF061E).
  const std::vector<std::uint8_t> empty = {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x35, 0xAF, 0x06, 0x1E};
  std::vector<std::uint8_t> withEmpty = png;
  withEmpty.insert(withEmpty.begin() + 33, empty.begin(), empty.end());
  Image img;
  ASSERT_EQ(imaging::DecodePictureMemory(withEmpty.data(), withEmpty.size(), 3, &img), ImageStatus::Ok);
  EXPECT_EQ(img.pixels, quads.pixels);
  // With no other image data there is no picture.
  std::vector<std::uint8_t> onlyEmpty(png.begin(), png.begin() + 33);
  onlyEmpty.insert(onlyEmpty.end(), empty.begin(), empty.end());
  onlyEmpty.insert(onlyEmpty.end(), png.end() - 12, png.end());  // IEND
  EXPECT_EQ(imaging::DecodePictureMemory(onlyEmpty.data(), onlyEmpty.size(), 3, &img), ImageStatus::Corrupt);
  EXPECT_TRUE(img.Empty());
}

TEST_F(Imaging, DamagedFilesNeverCrash) {
  // Random damage to a camera-like file (EXIF thumbnail included): every entry point returns a
  // status; what the sanitizer build checks is that none reads out of bounds.
  const std::vector<std::uint8_t> exif = synthetic::ExifWithThumbnail(BlueThumbnail());
  const std::vector<std::uint8_t> original =
      synthetic::EncodeJpeg(synthetic::PhotoLike(96, 64, 3), 85, &exif);
  const std::vector<std::uint8_t> png = testpics::EncodePng(Quadrants(24, 16));
  std::uint32_t state = 12345;
  auto next = [&state]() {
    state = state * 1103515245u + 12345u;
    return state >> 8;
  };
  for (int round = 0; round < 300; ++round) {
    std::vector<std::uint8_t> bytes = round % 3 == 0 ? png : original;
    const int flips = 1 + static_cast<int>(next() % 8);
    for (int f = 0; f < flips; ++f) bytes[next() % bytes.size()] = static_cast<std::uint8_t>(next());
    if (round % 2 == 1) bytes.resize(next() % bytes.size());
    Image img;
    (void)imaging::MakeThumbnailMemory(bytes.data(), bytes.size(), 40, 30, &img);
    if (!img.Empty()) {
      EXPECT_EQ(img.pixels.size(), 40u * 30u * 3u);
    }
    (void)imaging::DecodePictureMemory(bytes.data(), bytes.size(), 3, &img);
    std::size_t offset = 0, length = 0;
    if (imaging::FindExifThumbnail(bytes.data(), bytes.size(), &offset, &length)) {
      EXPECT_LE(offset + length, bytes.size());
    }
  }
}

}  // namespace
