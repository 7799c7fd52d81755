// Class identifiers of the maker's effect transforms that the system creates, with their registry
// text forms: the one list, read by the effects, the timeline's source clips and the host's
// stand-ins for the transforms.
//
// The identifiers are compile-time constants, so they are valid before any static initialiser
// runs (a catalogue built during start-up may read them).
#pragma once

#include "platform/com/Com.h"

// Clip player: plays an animation clip file.
inline constexpr char CLSID_ZebEffect_Text[] = "{AE5B5C4A-4721-4077-B148-29591ECBF609}";
// Text.
inline constexpr char CLSID_TextEffect_Text[] = "{AA478771-468A-41AB-9D97-263B6580FE8C}";
// Picture.
inline constexpr char CLSID_PictureEffect_Text[] = "{986644D1-6A97-4C23-8BA7-CD67B11463E1}";
// Multi-effect selected by its long "EffectType".
inline constexpr char CLSID_TypedEffect_Text[] = "{AA478751-468A-41AB-9D97-263B6580FE8C}";
inline constexpr char CLSID_CartoonEffect_Text[] = "{83FA6AF5-5751-4783-8CE6-3F8A3320E154}";
inline constexpr char CLSID_NeonEffect_Text[] = "{46754C1C-1AEC-4EDC-A735-527FAEDB28F2}";
inline constexpr char CLSID_FilmNoirEffect_Text[] = "{7E002E7C-1050-47DB-919A-8B7E09CA78F2}";
inline constexpr char CLSID_PencilDrawingEffect_Text[] = "{78AEE122-5292-4064-BC61-52B8B1C31E0E}";
inline constexpr char CLSID_WaterColorEffect_Text[] = "{5897C539-6B62-40AD-A630-A349FFEF9731}";
inline constexpr char CLSID_CharcoalEffect_Text[] = "{A7A9F00D-472C-49B3-A808-552E9A2B11AE}";

inline constexpr CLSID CLSID_ZebEffect = MakeGuid(CLSID_ZebEffect_Text);
inline constexpr CLSID CLSID_TextEffect = MakeGuid(CLSID_TextEffect_Text);
inline constexpr CLSID CLSID_PictureEffect = MakeGuid(CLSID_PictureEffect_Text);
inline constexpr CLSID CLSID_TypedEffect = MakeGuid(CLSID_TypedEffect_Text);
inline constexpr CLSID CLSID_CartoonEffect = MakeGuid(CLSID_CartoonEffect_Text);
inline constexpr CLSID CLSID_NeonEffect = MakeGuid(CLSID_NeonEffect_Text);
inline constexpr CLSID CLSID_FilmNoirEffect = MakeGuid(CLSID_FilmNoirEffect_Text);
inline constexpr CLSID CLSID_PencilDrawingEffect = MakeGuid(CLSID_PencilDrawingEffect_Text);
inline constexpr CLSID CLSID_WaterColorEffect = MakeGuid(CLSID_WaterColorEffect_Text);
inline constexpr CLSID CLSID_CharcoalEffect = MakeGuid(CLSID_CharcoalEffect_Text);

// One row of the table: the constant's name, its text form and its value.
struct ClsidConstant {
  const char* name;
  const char* text;
  CLSID clsid;
};

// The ten rows, in table order.
inline constexpr ClsidConstant kEffectClassIds[] = {
    {"CLSID_ZebEffect", CLSID_ZebEffect_Text, CLSID_ZebEffect},
    {"CLSID_TextEffect", CLSID_TextEffect_Text, CLSID_TextEffect},
    {"CLSID_PictureEffect", CLSID_PictureEffect_Text, CLSID_PictureEffect},
    {"CLSID_TypedEffect", CLSID_TypedEffect_Text, CLSID_TypedEffect},
    {"CLSID_CartoonEffect", CLSID_CartoonEffect_Text, CLSID_CartoonEffect},
    {"CLSID_NeonEffect", CLSID_NeonEffect_Text, CLSID_NeonEffect},
    {"CLSID_FilmNoirEffect", CLSID_FilmNoirEffect_Text, CLSID_FilmNoirEffect},
    {"CLSID_PencilDrawingEffect", CLSID_PencilDrawingEffect_Text, CLSID_PencilDrawingEffect},
    {"CLSID_WaterColorEffect", CLSID_WaterColorEffect_Text, CLSID_WaterColorEffect},
    {"CLSID_CharcoalEffect", CLSID_CharcoalEffect_Text, CLSID_CharcoalEffect},
};
