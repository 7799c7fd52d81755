#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "platform/des/Des.h"

namespace {

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

ComPtr<IMediaDet> NewDetector() {
  ComPtr<IMediaDet> det;
  EXPECT_EQ(CoCreateInstance(CLSID_MediaDet, nullptr, CLSCTX_INPROC_SERVER, IID_IMediaDet,
                             reinterpret_cast<void**>(det.ReleaseAndGetAddressOf())),
            S_OK);
  return det;
}

// The lookup a title card makes for a background video: the first video stream's length.
double VideoLength(IMediaDet* det, const std::string& path) {
  Bstr name(Wide(path));
  det->put_Filename(name.Get());
  LONG streams = 0;
  if (FAILED(det->get_OutputStreams(&streams))) return -1;
  for (LONG i = 0; i < streams; ++i) {
    GUID type{};
    if (FAILED(det->put_CurrentStream(i)) || FAILED(det->get_StreamType(&type))) continue;
    if (type == MEDIATYPE_Video) {
      double len = 0;
      return SUCCEEDED(det->get_StreamLength(&len)) ? len : -1;
    }
  }
  return -1;
}

const std::string kClip = std::string(VX_TEST_DATA_DIR) + "/fixtures/clip.avi";

TEST(MediaDet, GivesTheLengthOfTheVideoStream) {
  auto det = NewDetector();
  Bstr name(Wide(kClip));
  ASSERT_EQ(det->put_Filename(name.Get()), S_OK);
  LONG streams = 0;
  ASSERT_EQ(det->get_OutputStreams(&streams), S_OK);
  EXPECT_EQ(streams, 1);
  ASSERT_EQ(det->put_CurrentStream(0), S_OK);
  GUID type{};
  ASSERT_EQ(det->get_StreamType(&type), S_OK);
  EXPECT_EQ(type, MEDIATYPE_Video);
  double len = 0;
  ASSERT_EQ(det->get_StreamLength(&len), S_OK);
  EXPECT_NEAR(len, 1.0, 1e-9);  // 25 frames at 25 per second
  double fps = 0;
  ASSERT_EQ(det->get_FrameRate(&fps), S_OK);
  EXPECT_NEAR(fps, 25.0, 1e-9);
  EXPECT_EQ(det->put_CurrentStream(1), E_INVALIDARG);
  EXPECT_EQ(det->put_CurrentStream(-1), E_INVALIDARG);

  EXPECT_NEAR(VideoLength(NewDetector().Get(), kClip), 1.0, 1e-9);
}

TEST(MediaDet, FailsCleanlyOnAMissingOrNonMediaFile) {
  std::string junk = std::string(VX_BIN_DIR) + "/mediadet_not_media.avi";
  {
    std::ofstream f(junk, std::ios::binary);
    f << "this is not a movie, only text that happens to end in .avi\n";
  }
  std::string empty = std::string(VX_BIN_DIR) + "/mediadet_empty.avi";
  { std::ofstream f(empty, std::ios::binary); }

  struct Case {
    std::string path;
    HRESULT open;
  } cases[] = {
      {std::string(VX_TEST_DATA_DIR) + "/fixtures/no-such-clip.avi", HResultFromWin32(2)},
      {junk, VFW_E_INVALID_FILE_FORMAT},
      {empty, VFW_E_INVALID_FILE_FORMAT},
      {std::string(VX_TEST_DATA_DIR), VFW_E_INVALID_FILE_FORMAT},  // a folder
      {"", E_INVALIDARG},
  };
  for (const Case& c : cases) {
    auto det = NewDetector();
    // A detector that had a good file forgets it when the next one fails.
    Bstr good(Wide(kClip));
    ASSERT_EQ(det->put_Filename(good.Get()), S_OK);
    Bstr name(Wide(c.path));
    EXPECT_EQ(det->put_Filename(name.Get()), c.open) << c.path;
    LONG streams = 7;
    EXPECT_EQ(det->get_OutputStreams(&streams), E_INVALIDARG) << c.path;
    EXPECT_EQ(streams, 0);
    GUID type{};
    EXPECT_EQ(det->get_StreamType(&type), E_INVALIDARG);
    double len = 0;
    EXPECT_EQ(det->get_StreamLength(&len), E_INVALIDARG);
    EXPECT_EQ(VideoLength(det.Get(), c.path), -1) << c.path;
  }
  std::remove(junk.c_str());
  std::remove(empty.c_str());
}

}  // namespace
