#include "styles/datagen/StyleDataGenerator.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "effects/ZebWriter.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

namespace datagen {
namespace {

constexpr double kPi = 3.14159265358979323846;
// The stage of every clip: the picture area the clip player maps onto the output frame.
constexpr double kStageW = 720.0;
constexpr double kStageH = 576.0;

// Values are rounded to a micro-unit before they are written, so that the last bit of a libm
// result never changes the checked-in bytes.
double Round6(double v) { return std::round(v * 1e6) / 1e6; }

// How the moving layer of a clip travels over the clip's length (t from 0 to 1).
enum class Motion {
  Still,
  SlideFromRight,   // "slide-left": the incoming picture moves leftwards into place
  SlideFromLeft,    // "slide-right"
  SlideFromBottom,  // "slide-up"
  SlideFromTop,     // "slide-down"
  Drift,            // a slow sideways drift, slightly enlarged
  ZoomIn,
  ZoomOut,
  Pan,              // a wider sideways pan over an enlarged picture
  Drop,             // falls in from above during the first third
  Tilt,             // turns from -5 to +5 degrees
  Sway,             // rocks gently around the upright
  Rise,             // floats slowly upwards
  Spin,             // one turn while growing to full size, in the first 40 percent
  Bounce,           // falls in and bounces to rest
  Shake,            // a quick sideways shake
  WhipPan,          // a fast pan that settles in the middle
};

struct Layer {
  double x = 0, y = 0, scale = 1, degrees = 0;
};

Layer At(Motion m, double t) {
  Layer l;
  switch (m) {
    case Motion::Still: break;
    case Motion::SlideFromRight: l.x = kStageW * (1 - t); break;
    case Motion::SlideFromLeft: l.x = -kStageW * (1 - t); break;
    case Motion::SlideFromBottom: l.y = kStageH * (1 - t); break;
    case Motion::SlideFromTop: l.y = -kStageH * (1 - t); break;
    case Motion::Drift: l.x = -20 + 40 * t; l.scale = 1.05; break;
    case Motion::ZoomIn: l.scale = 1.0 + 0.15 * t; break;
    case Motion::ZoomOut: l.scale = 1.15 - 0.15 * t; break;
    case Motion::Pan: l.x = -60 + 120 * t; l.scale = 1.2; break;
    case Motion::Drop: l.y = t < 0.3 ? -kStageH * (1 - t / 0.3) : 0.0; break;
    case Motion::Tilt: l.degrees = -5 + 10 * t; break;
    case Motion::Sway: l.degrees = 3 * std::sin(2 * kPi * t); break;
    case Motion::Rise: l.y = 30 - 60 * t; break;
    case Motion::Spin:
      if (t < 0.4) {
        l.degrees = 360 * (1 - t / 0.4);
        l.scale = 0.2 + 0.8 * (t / 0.4);
      }
      break;
    case Motion::Bounce: l.y = -120 * std::fabs(std::cos(3 * kPi * t / 2)) * (1 - t); break;
    case Motion::Shake: l.x = 12 * std::sin(20 * kPi * t) * (1 - t); break;
    case Motion::WhipPan: l.x = t < 0.25 ? -kStageW * (1 - t / 0.25) : 0.0; break;
  }
  return l;
}

ZebMatrix ToMatrix(const Layer& l) {
  const double r = l.degrees * kPi / 180.0;
  ZebMatrix m;
  m.scaleX = Round6(l.scale * std::cos(r));
  m.scaleY = Round6(l.scale * std::cos(r));
  m.skew0 = Round6(l.scale * std::sin(r));
  m.skew1 = Round6(-l.scale * std::sin(r));
  m.translateX = Round6(l.x);
  m.translateY = Round6(l.y);
  return m;
}

ZebMatrix Identity() { return ToMatrix(Layer{}); }

// Key frames of one layer: `steps` + 1 samples of the motion over [0, seconds]; the first is a
// jump, the others interpolate. `fadeOut` adds a colour transform taking the layer's opacity
// from 1 to 0 over the last half.
std::vector<ZebWriter::Keyframe> Keys(std::uint32_t symbol, Motion m, double seconds, int steps, bool fadeOut) {
  std::vector<ZebWriter::Keyframe> keys;
  for (int i = 0; i <= steps; ++i) {
    const double t = static_cast<double>(i) / steps;
    ZebWriter::Keyframe k;
    k.time = Round6(seconds * t);
    k.symbolId = symbol;
    k.interpolate = i > 0;
    k.isLast = i == steps;
    k.subRecords.push_back(ZebWriter::MatrixRecord(ToMatrix(At(m, t))));
    if (fadeOut) {
      ZebColorTransform c;
      const float alpha = t <= 0.5 ? 1.0f : static_cast<float>(Round6(2 * (1 - t)));
      c.mult[0] = c.mult[1] = c.mult[2] = 1.0f;
      c.mult[3] = alpha;
      k.subRecords.push_back(ZebWriter::ColorTransformRecord(c));
    }
    keys.push_back(std::move(k));
  }
  return keys;
}

int StepsFor(Motion m) {
  switch (m) {
    case Motion::Still: return 1;
    case Motion::Bounce:
    case Motion::Shake:
    case Motion::Spin:
    case Motion::Sway: return 12;
    default: return 4;
  }
}

// ---- pictures --------------------------------------------------------------------------------

struct Rgba {
  unsigned char r, g, b, a;
};

std::vector<unsigned char> Png(int w, int h, const std::vector<Rgba>& pixels) {
  std::vector<unsigned char> out;
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        auto* o = static_cast<std::vector<unsigned char>*>(context);
        const auto* p = static_cast<const unsigned char*>(data);
        o->insert(o->end(), p, p + size);
      },
      &out, w, h, 4, pixels.data(), w * 4);
  return out;
}

// A placeholder picture: the clip player puts the user's picture or video where it lies. Its tag
// is spelled by the red, green and blue bytes of its first eight pixels, ending with a zero byte.
std::vector<unsigned char> PlaceholderPng(const char* tag) {
  const int w = 16, h = 12;
  std::vector<Rgba> px(w * h, Rgba{128, 128, 128, 255});
  unsigned char bytes[24] = {};
  std::memcpy(bytes, tag, std::min<std::size_t>(std::strlen(tag), 23));
  for (int i = 0; i < 8; ++i) px[i] = Rgba{bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2], 255};
  return Png(w, h, px);
}

// The decoration laid over the picture: a border in the style's colour around a clear middle.
std::vector<unsigned char> FramePng(Rgba colour, int border) {
  const int w = 48, h = 36;
  std::vector<Rgba> px(w * h, Rgba{0, 0, 0, 0});
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (x < border || y < border || x >= w - border || y >= h - border) px[y * w + x] = colour;
  return Png(w, h, px);
}

// ---- clips ------------------------------------------------------------------------------------

struct ClipSpec {
  const char* name;  // file name without ".zeb"
  double seconds;
  Motion motion;
  bool transition;   // a transition clip: picture A stays, picture B moves in over it
  bool fadeOut;      // the picture fades out over the second half (an ending clip)
};

struct StyleSpec {
  const char* folder;  // below the styles folder
  Rgba colour;         // border of the frame decoration and main colour of the icon
  int border;
  std::vector<ClipSpec> clips;
};

void AddFile(std::vector<GeneratedFile>* files, std::string path, std::vector<unsigned char> bytes) {
  files->push_back(GeneratedFile{std::move(path), std::move(bytes)});
}

void AddClip(std::vector<GeneratedFile>* files, const StyleSpec& style, const ClipSpec& clip) {
  // Symbols: 1 the picture (placeholder A), 2 the frame decoration, 3 the incoming picture of a
  // transition (placeholder B). Each element's picture lies in the folder named after the clip.
  ZebWriter w;
  w.AddRecord6(30);  // frames per second of the stage
  const double bounds[4] = {0, 0, kStageW, kStageH};
  auto symbol = [&](std::uint32_t id) {
    ZebWriter::Symbol s;
    s.id = id;
    std::copy(bounds, bounds + 4, s.bounds);
    s.elements.push_back(ZebWriter::Element{id, Identity()});
    return s;
  };
  w.AddSymbol(symbol(1)).AddSymbol(symbol(2));
  if (clip.transition) w.AddSymbol(symbol(3));

  ZebWriter::Track root;
  root.depth = 0;
  root.begin = 0.0;
  root.end = clip.seconds;
  const int steps = StepsFor(clip.motion);
  root.keyframes = Keys(1, clip.transition ? Motion::Still : clip.motion, clip.seconds,
                        clip.transition ? 1 : steps, clip.fadeOut);
  ZebWriter::Track frame;
  frame.depth = 1;
  frame.begin = 0.0;
  frame.end = clip.seconds;
  frame.keyframes = Keys(2, Motion::Still, clip.seconds, 1, clip.fadeOut);
  root.tracks.push_back(frame);
  if (clip.transition) {
    ZebWriter::Track incoming;
    incoming.depth = 1;
    incoming.begin = 0.0;
    incoming.end = clip.seconds;
    incoming.keyframes = Keys(3, clip.motion, clip.seconds, steps, false);
    root.tracks.push_back(incoming);
  }
  w.AddTrack(root);
  w.AddRecord7(0);

  const std::string base = std::string(style.folder) + "/data/";
  AddFile(files, base + clip.name + ".zeb", w.Bytes());
  AddFile(files, base + clip.name + "/1.png", PlaceholderPng("VIDEO - A"));
  AddFile(files, base + clip.name + "/2.png", FramePng(style.colour, style.border));
  if (clip.transition) AddFile(files, base + clip.name + "/3.png", PlaceholderPng("VIDEO - B"));
}

// ---- icon and sound ---------------------------------------------------------------------------

void Put16(std::vector<unsigned char>& b, unsigned v) {
  b.push_back(v & 0xFF);
  b.push_back((v >> 8) & 0xFF);
}
void Put32(std::vector<unsigned char>& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// A 32x32 24-bit picture: the style's colour fading to white, with an emblem.
std::vector<unsigned char> IconBmp(Rgba c, int emblem) {
  const int n = 32, row = n * 3, size = row * n;
  std::vector<unsigned char> b;
  b.push_back('B');
  b.push_back('M');
  Put32(b, 54 + size);
  Put32(b, 0);
  Put32(b, 54);
  Put32(b, 40);
  Put32(b, n);
  Put32(b, n);
  Put16(b, 1);
  Put16(b, 24);
  Put32(b, 0);
  Put32(b, size);
  Put32(b, 2835);
  Put32(b, 2835);
  Put32(b, 0);
  Put32(b, 0);
  for (int yb = 0; yb < n; ++yb) {  // rows bottom-up
    const int y = n - 1 - yb;
    for (int x = 0; x < n; ++x) {
      const double f = 0.35 + 0.65 * y / (n - 1.0);
      unsigned char r = static_cast<unsigned char>(c.r * f + 255 * (1 - f));
      unsigned char g = static_cast<unsigned char>(c.g * f + 255 * (1 - f));
      unsigned char bl = static_cast<unsigned char>(c.b * f + 255 * (1 - f));
      bool mark = false;
      switch (emblem) {
        case 0: mark = (y >= 8 && y < 12 && x >= 6 && x < 22) || (y >= 14 && y < 18 && x >= 10 && x < 26) ||
                       (y >= 20 && y < 24 && x >= 6 && x < 22);
          break;  // sliding bars
        case 1: mark = (y >= 7 && y < 25) && (x < 4 || x >= 28 || ((x / 4) % 2 == 0 && (y == 8 || y == 23)));
          break;  // a film strip
        case 2: mark = (x - 15.5) * (x - 15.5) + (y - 15.5) * (y - 15.5) <= 64;
          break;  // a calm circle
        default: mark = std::abs((x % 8) - 4) == std::abs(y - 16) % 8;
          break;  // a zigzag
      }
      if (mark) r = g = bl = 255;
      b.push_back(bl);
      b.push_back(g);
      b.push_back(r);
    }
  }
  return b;
}

// A short chime: two decaying tones, 16-bit mono PCM at 22050 Hz.
std::vector<unsigned char> ChimeWav(double seconds) {
  const int rate = 22050;
  const int count = static_cast<int>(rate * seconds);
  std::vector<unsigned char> b;
  b.reserve(44 + static_cast<std::size_t>(count) * 2);
  auto tag = [&](const char* t) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(t[i]));
  };
  tag("RIFF");
  Put32(b, 36 + count * 2);
  tag("WAVE");
  tag("fmt ");
  Put32(b, 16);
  Put16(b, 1);
  Put16(b, 1);
  Put32(b, rate);
  Put32(b, rate * 2);
  Put16(b, 2);
  Put16(b, 16);
  tag("data");
  Put32(b, count * 2);
  for (int i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double v = std::exp(-4.0 * t) * (0.5 * std::sin(2 * kPi * 880 * t) + 0.25 * std::sin(2 * kPi * 1320 * t));
    const auto s = static_cast<std::int16_t>(std::lround(v * 20000));
    Put16(b, static_cast<std::uint16_t>(s));
  }
  return b;
}

std::vector<StyleSpec> Styles() {
  using M = Motion;
  std::vector<StyleSpec> styles;

  // Bramel: pictures framed by animated clips, joined by four sliding transitions.
  styles.push_back({"bramel", Rgba{176, 92, 44, 255}, 3,
                    {
                        {"slide-left", 1.0, M::SlideFromRight, true, false},
                        {"slide-down", 1.0, M::SlideFromTop, true, false},
                        {"slide-up", 1.0, M::SlideFromBottom, true, false},
                        {"slide-right", 1.0, M::SlideFromLeft, true, false},
                        {"frame-drift", 6.0, M::Drift, false, false},
                        {"frame-zoom", 5.0, M::ZoomIn, false, false},
                        {"polaroid-drop", 4.0, M::Drop, false, false},
                        {"film-pan", 8.0, M::Pan, false, false},
                        {"tilt-card", 4.0, M::Tilt, false, false},
                        {"portrait-frame", 6.0, M::ZoomOut, false, false},
                        {"portrait-sway", 5.0, M::Sway, false, false},
                    }});

  // Kovrid: a sequence of seventeen clips over the whole movie, the transition clips between
  // them, an ending clip, and two backgrounds for the title and credits cards. The lengths vary
  // so that clips stretch over one cut or several.
  StyleSpec kovrid{"kovrid", Rgba{40, 96, 168, 255}, 2, {}};
  const double lengths[17] = {6.0, 4.0, 8.0, 5.0, 3.5, 7.0, 2.0, 4.5, 6.5, 3.0, 5.5, 2.5, 4.0, 3.0, 6.0, 5.0, 4.0};
  const Motion motions[6] = {M::Drift, M::ZoomIn, M::Pan, M::ZoomOut, M::Rise, M::Tilt};
  static char names[34][8];
  for (int i = 0; i < 17; ++i) {
    std::snprintf(names[i], sizeof names[i], "%03d", i);
    kovrid.clips.push_back({names[i], lengths[i], motions[i % 6], false, false});
  }
  const Motion slides[4] = {M::SlideFromRight, M::SlideFromBottom, M::SlideFromLeft, M::SlideFromTop};
  for (int i = 0; i < 16; ++i) {
    std::snprintf(names[17 + i], sizeof names[17 + i], "%03dt", i);
    kovrid.clips.push_back({names[17 + i], 0.8 + 0.1 * (i % 5), slides[i % 4], true, false});
  }
  kovrid.clips.push_back({"017_end", 8.0, M::ZoomOut, false, true});
  kovrid.clips.push_back({"title-bg", 5.0, M::Drift, false, false});
  kovrid.clips.push_back({"credits-bg", 7.0, M::Rise, false, true});
  styles.push_back(std::move(kovrid));

  // Zerlo: calm and even: every clip about six seconds, moving slowly.
  styles.push_back({"zerlo", Rgba{70, 130, 110, 255}, 2,
                    {
                        {"calm-drift", 6.0, M::Drift, false, false},
                        {"soft-zoom", 6.0, M::ZoomIn, false, false},
                        {"slow-pan", 6.0, M::Pan, false, false},
                        {"gentle-rise", 6.0, M::Rise, false, false},
                        {"calm-portrait", 6.0, M::ZoomOut, false, false},
                        {"soft-portrait", 6.0, M::Sway, false, false},
                    }});

  // Wistor: lively: short clips with quick movements.
  styles.push_back({"wistor", Rgba{200, 48, 120, 255}, 4,
                    {
                        {"spin-in", 2.0, M::Spin, false, false},
                        {"bounce", 1.5, M::Bounce, false, false},
                        {"whip-pan", 3.0, M::WhipPan, false, false},
                        {"pop-zoom", 2.5, M::ZoomIn, false, false},
                        {"shake", 1.2, M::Shake, false, false},
                        {"pop-portrait", 2.0, M::Drop, false, false},
                        {"flip-portrait", 2.5, M::Tilt, false, false},
                    }});
  return styles;
}

const char* ModuleName(const std::string& folder) {
  if (folder == "bramel") return "Y31903_Bramel";
  if (folder == "kovrid") return "Y31902_Kovrid";
  if (folder == "zerlo") return "Y31904_Zerlo";
  return "Y31905_Wistor";
}

}  // namespace

std::vector<GeneratedFile> MakeStyleData() {
  std::vector<GeneratedFile> files;
  int emblem = 0;
  for (const StyleSpec& style : Styles()) {
    for (const ClipSpec& clip : style.clips) AddClip(&files, style, clip);
    const std::string base = std::string(style.folder) + "/data/";
    AddFile(&files, base + ModuleName(style.folder) + ".bmp", IconBmp(style.colour, emblem++));
  }
  AddFile(&files, "bramel/data/chime.wav", ChimeWav(0.8));
  AddFile(&files, "wistor/data/chime.wav", ChimeWav(0.5));
  return files;
}

bool WriteStyleData(const std::string& stylesDir, std::string* error) {
  for (const GeneratedFile& f : MakeStyleData()) {
    const std::filesystem::path path = std::filesystem::path(stylesDir) / f.path;
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(f.bytes.data()), static_cast<std::streamsize>(f.bytes.size()));
    out.close();
    if (!out) {
      if (error) *error = "cannot write " + path.string();
      return false;
    }
  }
  return true;
}

}  // namespace datagen
