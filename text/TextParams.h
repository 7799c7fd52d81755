// The parameter block of one title or credits card: its text and font, colours, animations, the
// text box and alignment, shadow, background, foreground clip, times and sound. Copies are deep:
// every string is copied into storage of its own.
#pragma once

#include <new>
#include <string>

#include "interfaces/vxstyle.h"
#include "platform/com/Com.h"

// Animation bits of `animFlags`.
enum TextAnimation : int {
  kTextAnimFadeIn = 0x1,
  kTextAnimFadeOut = 0x2,
  kTextAnimZoomIn = 0x4,
  kTextAnimZoomOut = 0x8,
  kTextAnimTypewriter = 0x10,
  kTextAnimColorReverse = 0x20,
};

// `shadowType`.
enum TextShadow : int {
  kTextShadowNone = 0,
  kTextShadowHard = 1,
  kTextShadowSoft = 2,
  kTextShadowInner = 3,
};

// `backgroundType`; any other value is a card without background.
enum TextBackground : int {
  kTextBackgroundColor = 100,
  kTextBackgroundImage = 200,
  kTextBackgroundVideo = 300,
  kTextBackgroundZeb = 400,
  kTextBackgroundEffects = 500,
};

struct TextParams {
  Bstr text;                           // the card's text; null reads as empty
  Bstr font;                           // font setting of 14 comma fields (see ParseFontSetting)
  ULONG textColor = 0xFFFFFF;          // 0x00RRGGBB
  int animFlags = 0;                   // TextAnimation bits
  float layoutX0 = 0.1f;               // text box, fractions of the frame's width (x) and height (y)
  float layoutX1 = 0.9f;
  float layoutY0 = 0.1f;
  float layoutY1 = 0.9f;
  int horizAlign = 1;                  // 0 left, 1 centre, 2 right
  int vertAlign = 1;                   // 0 top, 1 centre, 2 bottom
  int shadowType = kTextShadowNone;
  float shadowDx = 0.0f;               // fractions of the frame's width, height and width
  float shadowDy = 0.0f;
  float shadowSize = 0.0f;
  int backgroundType = kTextBackgroundColor;
  ULONG backgroundColor = 0xFF000000;  // 0xAARRGGBB
  Bstr backgroundImage;
  Bstr backgroundVideo;
  Bstr backgroundZeb;
  Bstr foregroundZeb;
  // Of the nine times a card reads ctIntroDuration (its length), ctLogoFadeIn and ctLogoFadeOut
  // (the text fades) and ctIntroDissolveDuration (the overlap with the production).
  _VX_TEXT_DURATION durations{};
  float fadeInInitial = 0.0f;          // text opacity at the start and end of the fade-in
  float fadeInFinal = 1.0f;
  float fadeOutInitial = 1.0f;         // and of the fade-out
  float fadeOutFinal = 0.0f;
  std::wstring audioFile;              // relative to the data folder
  float audioGain = 1.0f;              // linear
  float audioFadeIn = 0.0f;            // seconds
  float audioFadeOut = 0.0f;
};

// A copy of a Bstr is null when memory runs out, and null reads as an empty text: a card made
// from it would silently lack its font, its text or its background. The card's copies go through
// these, which throw std::bad_alloc instead.
inline Bstr CopiedText(const Bstr& text) {
  Bstr copy(text);
  if (text.Get() != nullptr && copy.Get() == nullptr) throw std::bad_alloc();
  return copy;
}

inline TextParams CopiedParams(const TextParams& params) {
  TextParams copy(params);
  for (auto field : {&TextParams::text, &TextParams::font, &TextParams::backgroundImage, &TextParams::backgroundVideo,
                     &TextParams::backgroundZeb, &TextParams::foregroundZeb})
    if ((params.*field).Get() != nullptr && (copy.*field).Get() == nullptr) throw std::bad_alloc();
  return copy;
}
