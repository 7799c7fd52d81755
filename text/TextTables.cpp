/*
 * Localized lookup tables keyed by locale code: default title and credits texts for sixteen
 * locales, and font settings of title and credits cards for four East Asian locales. Each table
 * closes with a {0, ""} row after its last locale.
 */
#include "text/TextTables.h"

// Locales 1030, 1044 and 1053 share one text, yet each keeps a row of its own.
const LocalizedTextEntry DefaultTitleTexts[] = {
    {1030, "Min film"},
    {1031, "Mein Film"},
    {1033, "My Movie"},
    {3082, "Mi película"},
    {1035, "Oma elokuva"},
    {1036, "Mon film"},
    {1040, "Il mio film"},
    {1041, "マイ ムービー"},
    {1042, "나의 영화"},
    {1043, "Mijn film"},
    {1044, "Min film"},
    {2070, "O meu filme"},
    {1046, "Meu filme"},
    {1053, "Min film"},
    {2052, "我的影片"},
    {1028, "我的影片"},
    {0, ""},
};

const LocalizedTextEntry DefaultCreditsTexts[] = {
    {1030, "Lavet med vexal\nwww.vexal.example"},
    {1031, "Erstellt mit vexal\nwww.vexal.example"},
    {1033, "Made with vexal\nwww.vexal.example"},
    {3082, "Creado con vexal\nwww.vexal.example"},
    {1035, "Tehty vexalilla\nwww.vexal.example"},
    {1036, "Réalisé avec vexal\nwww.vexal.example"},
    {1040, "Realizzato con vexal\nwww.vexal.example"},
    {1041, "vexal で作成\nwww.vexal.example"},
    {1042, "vexal로 제작\nwww.vexal.example"},
    {1043, "Gemaakt met vexal\nwww.vexal.example"},
    {1044, "Laget med vexal\nwww.vexal.example"},
    {2070, "Criado com vexal\nwww.vexal.example"},
    {1046, "Criado com vexal\nwww.vexal.example"},
    {1053, "Skapad med vexal\nwww.vexal.example"},
    {2052, "使用 vexal 制作\nwww.vexal.example"},
    {1028, "使用 vexal 製作\nwww.vexal.example"},
    {0, ""},
};

// Each value is a font setting of 14 comma fields ending in the face name. Title and credits rows
// match for 1041 and 2052 and differ for 1042 and 1028.
const LocalizedTextEntry CjkTitleFonts[] = {
    {1041, "-14,0,0,0,400,0,0,0,128,0,0,0,0,ＭＳ Ｐ明朝"},
    {1042, "-18,0,0,0,400,0,0,0,129,0,0,0,0,Batang"},
    {2052, "-14,0,0,0,400,0,0,0,134,0,0,0,0,宋体"},
    {1028, "-18,0,0,0,400,0,0,0,136,0,0,0,0,MingliU"},
    {0, ""},
};

// For 1042 the fifth field is 800 here and 400 in the title table.
const LocalizedTextEntry CjkCreditsFonts[] = {
    {1041, "-14,0,0,0,400,0,0,0,128,0,0,0,0,ＭＳ Ｐ明朝"},
    {1042, "-13,0,0,0,800,0,0,0,129,0,0,0,0,Batang"},
    {2052, "-14,0,0,0,400,0,0,0,134,0,0,0,0,宋体"},
    {1028, "-14,0,0,0,400,0,0,0,136,0,0,0,0,MingliU"},
    {0, ""},
};
