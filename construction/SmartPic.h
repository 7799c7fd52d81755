// Chooses which of the user's pictures a pass over the footage shows when it has room for fewer
// than were supplied. Each picture is looked at through a 40 x 30 thumbnail (a colour coherence
// histogram over 64 colours, a brightness and a colourfulness score), the host says which pictures
// the user animated with key frames of his own, and a dynamic program picks the wanted number in
// their order: good and host-animated pictures first, consecutive picks differing in colour and
// spread apart.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct IVXAppInfo;

namespace imaging {
struct Image;
}

namespace constr {

// One picture to choose from: its file name (the host's item name) and its item index in the
// host's video data.
struct PictureRecord {
  std::string fileName;
  int itemIndex = -1;
};

// A picture whose thumbnail could not be made: its file name and why ("truncated picture data").
struct UndecodedPicture {
  std::string fileName;
  std::string reason;
};

class SmartPic {
 public:
  static constexpr int kThumbWidth = 40;
  static constexpr int kThumbHeight = 30;
  static constexpr int kPixels = kThumbWidth * kThumbHeight;  // 1200
  static constexpr int kBins = 64;
  // The bonus of a picture the user gave key frames of his own.
  static constexpr float kHostKeyFrameBonus = 10000.0f;

  using Histogram = std::array<int, kBins>;

  SmartPic();
  virtual ~SmartPic();
  SmartPic(const SmartPic&) = delete;
  SmartPic& operator=(const SmartPic&) = delete;

  // out becomes the item indices of the `wanted` chosen pictures, in item order. Expects
  // 1 <= wanted < pictures.size(); a wanted count outside that range is clamped (all pictures
  // for wanted >= n, none for wanted < 1). `app` may be null or lack the source list: then no
  // picture gets a bonus.
  void SelectPictures(std::vector<int>& out, int wanted, const std::vector<PictureRecord>& pictures,
                      IVXAppInfo* app);

  // The pictures the last SelectPictures could not decode, in picture order; each was looked at
  // as an all-black thumbnail.
  const std::vector<UndecodedPicture>& UndecodedPictures() const { return undecoded_; }

  // The colour bin of an 8-bit pixel: (R >> 6) << 4 | (G >> 6) << 2 | (B >> 6).
  static int ColourBin(int r, int g, int b) { return (r >> 6) << 4 | (g >> 6) << 2 | (b >> 6); }

 protected:
  // What the last SelectPictures found, per picture position.
  const Histogram& GetCoherent(int i) const { return coherent_[i]; }
  const Histogram& GetIncoherent(int i) const { return incoherent_[i]; }
  float GetBrightnessScore(int i) const { return brightness_[i]; }
  float GetColourfulnessScore(int i) const { return colourfulness_[i]; }
  float GetBonus(int i) const { return bonuses_[i]; }
  // The lesser of the brightness and colourfulness scores.
  float GetQuality(int i) const;

  // A 40 x 30 RGB thumbnail; an all-black one when the picture cannot be read, and then, when
  // `why` is given, the reason there. Running out of memory (std::bad_alloc) or of file
  // descriptors (imaging::ResourceRefused) is thrown, never taken for a picture that cannot be
  // read.
  static imaging::Image LoadThumbnail(const std::string& fileName, std::string* why = nullptr);

  void AnalysePicture(int i, const imaging::Image& thumb);
  void ComputeHistograms(int i, const imaging::Image& thumb);
  static bool IsCoherentPixel(const imaging::Image& thumb, int x, int y, int bin);
  static float BrightnessScore(const imaging::Image& thumb);
  static float ColourfulnessScore(const imaging::Image& thumb);
  int HistogramDistance(int i, int j) const;
  static float GapScore(int j, int k);
  float HostBonus(IVXAppInfo* app, int itemIndex) const;
  // m positions in ascending order among n analysed pictures.
  std::vector<int> ChooseInOrder(int n, int m) const;

  // Sizes every per-picture table for n pictures, all zero.
  void Resize(int n);

  std::vector<Histogram> coherent_;
  std::vector<Histogram> incoherent_;
  std::vector<float> brightness_;
  std::vector<float> colourfulness_;
  std::vector<float> bonuses_;
  std::vector<UndecodedPicture> undecoded_;
};

}  // namespace constr
