// The output format: SetFormat, the two media types and the aspect code.
#include <gtest/gtest.h>

#include <limits>

#include "timeline/TimeLine.h"

using namespace destl;

namespace {

// Checks the DirectShow media types that TimeLine::SetFormat builds from the host's video and
// audio format structures: RGB video described by a VIDEOINFOHEADER, 16-bit stereo PCM audio
// described by a WAVEFORMATEX, and an aspect code. Video and Audio fill those host structures.
// VideoInfo reads a type's format block as a VIDEOINFOHEADER, so it needs a type built with
// FORMAT_VideoInfo. Some tests drive VideoGroup and AudioGroup directly through their setters and
// Build calls, and the last test checks that copies own separate format blocks.
VX_VIDEO_FORMAT Video(ULONG width, ULONG height, float fps, LONG compression = 0, ULONG asf = 0, INT keyFrame = 0) {
  VX_VIDEO_FORMAT v{};
  v.bitRate = 123;
  v.frameRate = fps;
  v.pixelDepth = 32;  // not used: the output is always 24-bit
  v.width = width;
  v.height = height;
  v.keyFrame = keyFrame;
  v.quality = 0.5f;
  v.asfProfile = asf;
  v.compression = compression;
  return v;
}

VX_AUDIO_FORMAT Audio(ULONG rate) {
  VX_AUDIO_FORMAT a{};
  a.sampleRate = rate;
  a.channel = 1;      // not used: always stereo
  a.sampleSize = 8;   // not used: always 16-bit
  return a;
}

// Reads pbFormat without checking cbFormat or formattype.
const VIDEOINFOHEADER& VideoInfo(const AM_MEDIA_TYPE& mt) {
  return *reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
}

}  // namespace

// At 720 x 576 and 24 bits, a row is 2160 bytes, already a multiple of 4, so a frame is 2160 x 576
// = 1244160 bytes; 25 fps gives 10000000 / 25 = 400000 units per frame.
TEST(TimelineFormat, PalVideoType) {
  TimeLine tl;
  tl.SetFormat(Video(720, 576, 25.0f), Audio(44100));
  const AM_MEDIA_TYPE& mt = tl.GetVideoGroup().GetMediaType();
  EXPECT_EQ(mt.majortype, MEDIATYPE_Video);
  EXPECT_EQ(mt.subtype, MEDIASUBTYPE_RGB24);
  EXPECT_EQ(mt.formattype, FORMAT_VideoInfo);
  // 88 is sizeof(VIDEOINFOHEADER); ASSERT stops the test before a smaller block is read.
  ASSERT_EQ(mt.cbFormat, 88u);
  EXPECT_TRUE(mt.bFixedSizeSamples);
  EXPECT_EQ(mt.lSampleSize, 1244160u);
  const VIDEOINFOHEADER& vi = VideoInfo(mt);
  EXPECT_EQ(vi.rcSource.right, 720);
  EXPECT_EQ(vi.rcSource.bottom, 576);
  EXPECT_EQ(vi.rcTarget.right, 720);
  // 46080000 equals 320 x 240 x 24 x 25, the default group's size, depth and rate.
  EXPECT_EQ(vi.dwBitRate, 46080000u);  // the group's own, not the host's
  EXPECT_EQ(vi.AvgTimePerFrame, 400000);
  // 40 is sizeof(BITMAPINFOHEADER).
  EXPECT_EQ(vi.bmiHeader.biSize, 40u);
  EXPECT_EQ(vi.bmiHeader.biWidth, 720);
  EXPECT_EQ(vi.bmiHeader.biHeight, 576);
  EXPECT_EQ(vi.bmiHeader.biPlanes, 1);
  EXPECT_EQ(vi.bmiHeader.biBitCount, 24);
  EXPECT_EQ(vi.bmiHeader.biSizeImage, 1244160u);
  EXPECT_EQ(vi.bmiHeader.biCompression, 0u);
  EXPECT_EQ(tl.GetVideoGroup().GetFrameRate(), 25.0);
}

// 1920 x 1080 is capped to 1000 in both directions, not scaled to keep the aspect; 30 fps gives
// 10000000 / 30, or 333333 once the fraction is dropped.
TEST(TimelineFormat, SizesAboveAThousandAreCapped) {
  TimeLine tl;
  tl.SetFormat(Video(1920, 1080, 30.0f), Audio(48000));
  EXPECT_EQ(tl.GetVideoGroup().GetWidth(), 1000);
  EXPECT_EQ(tl.GetVideoGroup().GetHeight(), 1000);
  EXPECT_EQ(VideoInfo(tl.GetVideoGroup().GetMediaType()).AvgTimePerFrame, 333333);
}

TEST(TimelineFormat, SubtypeByBitsPerPixel) {
  // The default 320 x 240 frame; a row is padded to whole 32-bit words:
  //   8 bits: (2560 + 31) / 32 = 80 words = 320 bytes, x 240 = 76800
  //  12 bits: (3840 + 31) / 32 = 120 words = 480 bytes, x 240 = 115200
  //  16 bits: (5120 + 31) / 32 = 160 words = 640 bytes, x 240 = 153600
  //  24 bits: (7680 + 31) / 32 = 240 words = 960 bytes, x 240 = 230400
  //  32 bits: (10240 + 31) / 32 = 320 words = 1280 bytes, x 240 = 307200
  struct Case {
    WORD bits;
    GUID subtype;
    DWORD frameBytes;
  };
  for (Case c : {Case{8, MEDIASUBTYPE_RGB8, 76800}, Case{24, MEDIASUBTYPE_RGB24, 230400},
                 Case{32, MEDIASUBTYPE_ARGB32, 307200}, Case{16, MEDIASUBTYPE_RGB555, 153600},
                 Case{12, MEDIASUBTYPE_RGB555, 115200}}) {
    VideoGroup g;
    // 12 bits is given the RGB555 subtype like 16 bits, while the image size still follows the
    // 12-bit row.
    g.SetBitDepth(c.bits);
    g.BuildVideoMediaType();
    EXPECT_EQ(g.GetMediaType().subtype, c.subtype) << c.bits;
    EXPECT_EQ(VideoInfo(g.GetMediaType()).bmiHeader.biSizeImage, c.frameBytes) << c.bits;
  }
  VideoGroup noRate;
  // A rate of 0 yields a frame time of 0.
  noRate.SetFrameRate(0.0);
  noRate.BuildVideoMediaType();
  EXPECT_EQ(VideoInfo(noRate.GetMediaType()).AvgTimePerFrame, 0);
}

TEST(TimelineFormat, AFrameRateWithoutAFrameTimeLeavesItZero) {
  // Rates from the host that give no 64-bit frame time: the type is still built, with frame time
  // 0 as for a rate of 0, and the stored rate is what the host gave.
  struct Case {
    float fps;
    REFERENCE_TIME frameTime;
  };
  // For NaN, infinity and rates so small that 10000000 / fps has no 64-bit value, the frame time
  // is 0. A negative rate is not rejected, so -25 gives -400000; 12 fps gives 833333.
  for (Case c : {Case{std::numeric_limits<float>::quiet_NaN(), 0}, Case{std::numeric_limits<float>::infinity(), 0},
                 Case{1e-30f, 0}, Case{-1e-30f, 0}, Case{std::numeric_limits<float>::denorm_min(), 0},
                 Case{-25.0f, -400000}, Case{12.0f, 833333}}) {
    TimeLine tl;
    tl.SetFormat(Video(720, 576, c.fps), Audio(44100));
    const AM_MEDIA_TYPE& mt = tl.GetVideoGroup().GetMediaType();
    ASSERT_EQ(mt.cbFormat, 88u) << c.fps;
    EXPECT_EQ(VideoInfo(mt).AvgTimePerFrame, c.frameTime) << c.fps;
    // The frame size depends only on width, height and depth, so it stays 1244160 whatever the
    // rate.
    EXPECT_EQ(mt.lSampleSize, 1244160u) << c.fps;
  }
}

TEST(TimelineFormat, PcmAudioType) {
  TimeLine tl;
  // Before SetFormat, the audio type carries only its major type, with no format block.
  EXPECT_EQ(tl.GetAudioGroup().GetMediaType().majortype, MEDIATYPE_Audio);
  EXPECT_EQ(tl.GetAudioGroup().GetMediaType().cbFormat, 0u);
  tl.SetFormat(Video(720, 576, 25.0f), Audio(44100));
  const AM_MEDIA_TYPE& mt = tl.GetAudioGroup().GetMediaType();
  EXPECT_EQ(mt.majortype, MEDIATYPE_Audio);
  EXPECT_EQ(mt.subtype, MEDIASUBTYPE_PCM);
  EXPECT_EQ(mt.formattype, FORMAT_WaveFormatEx);
  // 18 is sizeof(WAVEFORMATEX); a sample frame is 2 channels x 2 bytes = 4 bytes, so 44100 Hz
  // gives 176400 bytes per second.
  ASSERT_EQ(mt.cbFormat, 18u);
  EXPECT_EQ(mt.lSampleSize, 4u);
  const auto& wf = *reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat);
  // Tag 1 is WAVE_FORMAT_PCM, and cbSize 0 means no extra bytes follow the structure.
  EXPECT_EQ(wf.wFormatTag, 1);
  EXPECT_EQ(wf.nChannels, 2);
  EXPECT_EQ(wf.nSamplesPerSec, 44100u);
  EXPECT_EQ(wf.wBitsPerSample, 16);
  EXPECT_EQ(wf.nBlockAlign, 4);
  EXPECT_EQ(wf.nAvgBytesPerSec, 176400u);
  EXPECT_EQ(wf.cbSize, 0);
}

// Compression code 22 drops the earlier PCM subtype and block, keeps only MEDIATYPE_Audio and
// ignores the new sample rate, while the video type is still built.
TEST(TimelineFormat, Compression22LeavesTheAudioTypeWithItsMajorTypeOnly) {
  TimeLine tl;
  tl.SetFormat(Video(720, 576, 25.0f), Audio(44100));
  ASSERT_EQ(tl.GetAudioGroup().GetMediaType().cbFormat, 18u);
  tl.SetFormat(Video(720, 576, 25.0f, 22), Audio(48000));
  const AM_MEDIA_TYPE& mt = tl.GetAudioGroup().GetMediaType();
  EXPECT_EQ(mt.majortype, MEDIATYPE_Audio);
  EXPECT_EQ(mt.subtype, GUID_NULL);
  EXPECT_EQ(mt.cbFormat, 0u);
  EXPECT_EQ(mt.pbFormat, nullptr);
  EXPECT_EQ(tl.GetAudioGroup().GetSampleRate(), 44100);  // kept from the earlier call
  EXPECT_EQ(tl.GetVideoGroup().GetMediaType().subtype, MEDIASUBTYPE_RGB24);
}

// The aspect code is taken from keyFrame only for compression 8 with asfProfile 3 to 5, so
// keyFrame 0 gives 0; every other combination in the table gives -1.
TEST(TimelineFormat, AspectCodeTable) {
  struct Case {
    LONG compression;
    ULONG asf;
    INT keyFrame;
    int aspect;
  };
  for (Case c : {Case{8, 4, 1, 1}, Case{8, 3, 7, 7}, Case{8, 5, 0, 0}, Case{8, 2, 1, -1}, Case{8, 6, 1, -1},
                 Case{5, 4, 1, -1}, Case{22, 4, 1, -1}}) {
    TimeLine tl;
    tl.SetFormat(Video(720, 576, 25.0f, c.compression, c.asf, c.keyFrame), Audio(44100));
    EXPECT_EQ(tl.GetAspect(), c.aspect) << c.compression << "/" << c.asf;
  }
}

// Copy construction and copy assignment each give the new group its own format block, so a later
// change to the source leaves the copy's width readable.
TEST(TimelineFormat, CopiedGroupsOwnTheirFormatBlocks) {
  VideoGroup a;
  a.SetWidth(720);
  a.BuildVideoMediaType();
  VideoGroup b(a);
  EXPECT_NE(b.GetMediaType().pbFormat, a.GetMediaType().pbFormat);
  a.SetVideoMajorType();
  EXPECT_EQ(VideoInfo(b.GetMediaType()).bmiHeader.biWidth, 720);
  AudioGroup x;
  x.BuildAudioMediaType();
  AudioGroup y;
  y = x;
  EXPECT_NE(y.GetMediaType().pbFormat, x.GetMediaType().pbFormat);
  EXPECT_EQ(y.GetMediaType().cbFormat, 18u);
}
