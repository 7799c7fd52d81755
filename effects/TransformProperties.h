// Names of the properties that the system hands to the effect transforms through a node's
// property setter, per transform.
#pragma once


namespace effects::props {

// Every transform: the automatic timing properties of a parameterised effect.
inline constexpr char Duration[] = "Duration";
inline constexpr char Progress[] = "Progress";
inline constexpr char ProgressStep[] = "ProgressStep";

// Clip player.
inline constexpr char ZebFile[] = "ZebFile";
inline constexpr char ZebPath[] = "ZebPath";
inline constexpr char UseDXTDuration[] = "UseDXTDuration";

// Text.
inline constexpr char TextString[] = "TextString";
// The debug caption sets this as one comma-separated ASCII string whose last field is a font face
// name.
inline constexpr char FontSetting[] = "FontSetting";
// Set as a long in 0xRRGGBB form, the form of the named colours, so red is 0xFF0000.
inline constexpr char TextColor[] = "TextColor";
inline constexpr char TextColorR[] = "TextColorR";
inline constexpr char TextColorG[] = "TextColorG";
inline constexpr char TextColorB[] = "TextColorB";
// The debug caption sets this as an int of 2 and VertAlign as an int of 0.
inline constexpr char HorizAlign[] = "HorizAlign";
inline constexpr char VertAlign[] = "VertAlign";
// The Text prototype starts with this at 0.
inline constexpr char AutoResize[] = "AutoResize";
inline constexpr char Normalised[] = "Normalised";
inline constexpr char CharHeight[] = "CharHeight";
inline constexpr char LayoutX0[] = "LayoutX0";
inline constexpr char LayoutY0[] = "LayoutY0";
inline constexpr char LayoutX1[] = "LayoutX1";
inline constexpr char LayoutY1[] = "LayoutY1";
inline constexpr char BkgndMode[] = "BkgndMode";
inline constexpr char BkgndColorR[] = "BkgndColorR";
inline constexpr char BkgndColorG[] = "BkgndColorG";
inline constexpr char BkgndColorB[] = "BkgndColorB";
inline constexpr char ShadowType[] = "ShadowType";
inline constexpr char ShadowSize[] = "ShadowSize";
inline constexpr char HorizShadow[] = "HorizShadow";
inline constexpr char VertShadow[] = "VertShadow";
inline constexpr char TextFade[] = "TextFade";

// Picture.
inline constexpr char PictureFile[] = "PictureFile";
inline constexpr char Quality[] = "Quality";
inline constexpr char AspectRatio[] = "AspectRatio";
inline constexpr char ResizeMode[] = "ResizeMode";
inline constexpr char FlushCoordinates[] = "FlushCoordinates";
inline constexpr char PosX[] = "PosX";
inline constexpr char PosY[] = "PosY";
inline constexpr char AnchorX[] = "AnchorX";
inline constexpr char AnchorY[] = "AnchorY";
inline constexpr char ScaleX[] = "ScaleX";
inline constexpr char ScaleY[] = "ScaleY";
inline constexpr char RotationDegrees[] = "RotationDegrees";

// Multi-effect.
inline constexpr char EffectType[] = "EffectType";
inline constexpr char SloMoFactor[] = "SloMoFactor";
inline constexpr char MixNonlinearity[] = "MixNonlinearity";
inline constexpr char Mix[] = "Mix";
inline constexpr char FlashWidth[] = "FlashWidth";
inline constexpr char FlashHeight[] = "FlashHeight";
inline constexpr char FlashXPos[] = "FlashXPos";
inline constexpr char FlashYPos[] = "FlashYPos";
inline constexpr char FlashColor[] = "FlashColor";

// Charcoal.
inline constexpr char FxType[] = "FxType";

// The names each transform knows of its own (the automatic timing properties aside).
inline constexpr const char* kZebEffectNames[] = {ZebFile, ZebPath, UseDXTDuration};
// All 24 text names in declaration order; a parameter takes its name from @name or else from its
// element's tag, so a file must spell these exactly as written here, case included.
inline constexpr const char* kTextEffectNames[] = {
    TextString, FontSetting, TextColor,   TextColorR,  TextColorG,  TextColorB, HorizAlign, VertAlign,
    AutoResize, Normalised,  CharHeight,  LayoutX0,    LayoutY0,    LayoutX1,   LayoutY1,   BkgndMode,
    BkgndColorR, BkgndColorG, BkgndColorB, ShadowType, ShadowSize, HorizShadow, VertShadow, TextFade};
// All 12 picture names, in declaration order.
inline constexpr const char* kPictureEffectNames[] = {PictureFile, Quality, AspectRatio, ResizeMode,
                                                      FlushCoordinates, PosX, PosY, AnchorX, AnchorY,
                                                      ScaleX, ScaleY, RotationDegrees};
// All 9 multi-effect names; EffectType is a long from 0 to 19, set by MakeEffectTypeParam on one
// shared object per type value.
inline constexpr const char* kTypedEffectNames[] = {EffectType, SloMoFactor, MixNonlinearity, Mix,
                                                    FlashWidth, FlashHeight, FlashXPos, FlashYPos, FlashColor};
// The single charcoal name; the charcoal prototype sets it to the wide string edge_detect, and
// that prototype is registered only when its class can be created.
inline constexpr const char* kCharcoalEffectNames[] = {FxType};
// The three timing names, kept apart from every per-transform list above.
inline constexpr const char* kTimingNames[] = {Duration, Progress, ProgressStep};

}  // namespace effects::props
