/*
 * Holds the Wistor style's display name and description, each as a table of rows pairing a locale
 * key with a text. Both tables list the same sixteen keys in the same order and close with a row
 * of key 0 and no text. The size 17 counts that closing row. This file includes the header that
 * declares both arrays with size 17, so a change in the number of rows must be made in both places
 * or the build fails.
 */
#include "styles/wistor/WistorTexts.h"

// The name is a proper name and reads the same in every language.
const LocalizedTextEntry WistorNames[17] = {
    {1030, "Wistor"},
    {1031, "Wistor"},
    {1033, "Wistor"},
    {3082, "Wistor"},
    {1035, "Wistor"},
    {1036, "Wistor"},
    {1040, "Wistor"},
    {1041, "Wistor"},
    {1042, "Wistor"},
    {1043, "Wistor"},
    {1044, "Wistor"},
    {2070, "Wistor"},
    {1046, "Wistor"},
    {1053, "Wistor"},
    {2052, "Wistor"},
    {1028, "Wistor"},
    {0, ""},
};

// Holds one description per locale key, in the order of the name table. Each text tells of quick
// animations that speed up as the music grows stronger.
const LocalizedTextEntry WistorDescriptions[17] = {
    {1030, "En livlig stil: billederne suser gennem hurtige animationer, der bliver hurtigere, jo kraftigere musikken bliver."},
    {1031, "Ein lebhafter Stil: Die Bilder jagen durch schnelle Animationen, die mit der Musik immer rasanter werden."},
    {1033, "A lively style: pictures race through quick animations that speed up as the music grows stronger."},
    {3082, "Un estilo animado: las fotos pasan con animaciones rápidas que se aceleran a medida que la música gana fuerza."},
    {1035, "Vauhdikas tyyli: kuvat kiitävät nopeiden animaatioiden läpi, jotka kiihtyvät musiikin voimistuessa."},
    {1036, "Un style entraînant : les photos défilent dans des animations rapides qui accélèrent quand la musique s'intensifie."},
    {1040, "Uno stile vivace: le foto sfrecciano in animazioni rapide che accelerano quando la musica si fa più intensa."},
    {1041, "躍動感のあるスタイル：写真がテンポの速いアニメーションで次々と流れ、音楽が盛り上がるほど速くなります。"},
    {1042, "경쾌한 스타일: 사진이 빠른 애니메이션으로 지나가며, 음악이 고조될수록 더 빨라집니다."},
    {1043, "Een levendige stijl: foto's vliegen voorbij in snelle animaties die versnellen naarmate de muziek krachtiger wordt."},
    {1044, "En livlig stil: bildene suser forbi i raske animasjoner som går fortere jo kraftigere musikken blir."},
    {2070, "Um estilo animado: as fotografias passam em animações rápidas que aceleram à medida que a música ganha força."},
    {1046, "Um estilo animado: as fotos passam em animações rápidas que aceleram conforme a música ganha força."},
    {1053, "En livlig stil: bilderna susar förbi i snabba animationer som går fortare ju starkare musiken blir."},
    {2052, "活泼的风格：照片在快速动画中飞驰而过，音乐越强烈，节奏越快。"},
    {1028, "活潑的風格：相片在快速動畫中飛馳而過，音樂越強烈，節奏越快。"},
    {0, ""},
};
