/*
 * Holds the two tables that the Kovrid constructor hands to its name and description texts. Each
 * row pairs a locale number with a string. Both tables list the same sixteen numbers in the same
 * order and close with a row of 0, which fills the seventeenth slot that the header declares.
 */
#include "styles/kovrid/KovridTexts.h"

// The name is a proper name and reads the same in every language.
const LocalizedTextEntry KovridNames[17] = {
    {1030, "Kovrid"},
    {1031, "Kovrid"},
    {1033, "Kovrid"},
    {3082, "Kovrid"},
    {1035, "Kovrid"},
    {1036, "Kovrid"},
    {1040, "Kovrid"},
    {1041, "Kovrid"},
    {1042, "Kovrid"},
    {1043, "Kovrid"},
    {1044, "Kovrid"},
    {2070, "Kovrid"},
    {1046, "Kovrid"},
    {1053, "Kovrid"},
    {2052, "Kovrid"},
    {1028, "Kovrid"},
    {0, ""},
};

// Each description says the same thing in its row's language: cuts on the music, animated
// overlays, flashes on the strong beats and a closing fade. A row added here needs a matching row
// in KovridNames and a larger size in both this definition and the header's declarations.
const LocalizedTextEntry KovridDescriptions[17] = {
    {1030, "Klipper din video efter musikken med animerede overlejringer, blink på de kraftige slag og en udtoning til sidst."},
    {1031, "Schneidet Ihr Video im Takt der Musik, mit animierten Einblendungen, Lichtblitzen auf den starken Schlägen und einer Abblende am Schluss."},
    {1033, "Cuts your video to the music, with animated overlays, flashes on the strong beats and a closing fade."},
    {3082, "Monta tu vídeo al ritmo de la música, con animaciones superpuestas, destellos en los golpes fuertes y un fundido final."},
    {1035, "Leikkaa videosi musiikin tahtiin animoiduin tehostein, välähdyksin voimakkailla iskuilla ja häivytyksellä lopussa."},
    {1036, "Monte votre vidéo au rythme de la musique, avec des animations superposées, des flashs sur les temps forts et un fondu final."},
    {1040, "Monta il tuo video a ritmo di musica, con animazioni sovrapposte, lampi sui battiti forti e una dissolvenza finale."},
    {1041, "音楽に合わせてビデオを編集し、アニメーションのオーバーレイ、強いビートでのフラッシュ、最後のフェードを加えます。"},
    {1042, "음악에 맞춰 동영상을 편집하고, 애니메이션 오버레이와 강한 비트의 플래시, 마지막 페이드를 더합니다."},
    {1043, "Monteert je video op de muziek, met geanimeerde overlays, flitsen op de zware tellen en een fade-out aan het eind."},
    {1044, "Klipper videoen din etter musikken, med animerte overlegg, blink på de kraftige slagene og en uttoning til slutt."},
    {2070, "Monta o seu vídeo ao ritmo da música, com animações sobrepostas, flashes nas batidas fortes e um desvanecimento final."},
    {1046, "Edita seu vídeo no ritmo da música, com animações sobrepostas, flashes nas batidas fortes e um fade no final."},
    {1053, "Klipper din video efter musiken, med animerade överlägg, blixtar på de tunga slagen och en uttoning på slutet."},
    {2052, "按音乐节奏剪辑视频，加入动画叠加、强拍闪光和结尾淡出。"},
    {1028, "依音樂節奏剪輯視訊，加入動畫疊加、強拍閃光和結尾淡出。"},
    {0, ""},
};
