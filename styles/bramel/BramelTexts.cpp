/*
 * Holds two tables of sixteen rows each, keyed by Windows locale identifiers (1033 is US English).
 * Each table ends with a {0, ""} row, which makes the seventeen entries the declared size
 * requires. Bramel's constructor passes them to SetTable for its name and its description.
 */
#include "styles/bramel/BramelTexts.h"

// The name is a proper name and reads the same in every language.
const LocalizedTextEntry BramelNames[17] = {
    {1030, "Bramel"},
    {1031, "Bramel"},
    {1033, "Bramel"},
    {3082, "Bramel"},
    {1035, "Bramel"},
    {1036, "Bramel"},
    {1040, "Bramel"},
    {1041, "Bramel"},
    {1042, "Bramel"},
    {1043, "Bramel"},
    {1044, "Bramel"},
    {2070, "Bramel"},
    {1046, "Bramel"},
    {1053, "Bramel"},
    {2052, "Bramel"},
    {1028, "Bramel"},
    {0, ""},
};

// The rows follow the same locale order as the names. A new locale needs a row in both tables,
// with the size raised by one here and in the header.
const LocalizedTextEntry BramelDescriptions[17] = {
    {1030, "Billederne glider ind i takt med musikken, hvert i sin animerede ramme."},
    {1031, "Die Bilder gleiten im Takt der Musik herein, jedes in einem animierten Rahmen."},
    {1033, "Your pictures slide in to the beat of the music, each in an animated frame."},
    {3082, "Las fotos entran deslizándose al ritmo de la música, cada una en un marco animado."},
    {1035, "Kuvat liukuvat esiin musiikin tahdissa, jokainen omassa animoidussa kehyksessään."},
    {1036, "Les photos glissent en rythme avec la musique, chacune dans un cadre animé."},
    {1040, "Le foto scorrono a ritmo di musica, ognuna in una cornice animata."},
    {1041, "写真が音楽のビートに合わせてスライドし、それぞれがアニメーションのフレームで彩られます。"},
    {1042, "사진이 음악 비트에 맞춰 슬라이드되며, 각 사진은 움직이는 프레임에 담깁니다."},
    {1043, "Je foto's schuiven op de maat van de muziek in beeld, elk in een geanimeerde lijst."},
    {1044, "Bildene glir inn i takt med musikken, hvert i sin animerte ramme."},
    {2070, "As fotografias deslizam ao ritmo da música, cada uma numa moldura animada."},
    {1046, "As fotos deslizam no ritmo da música, cada uma em uma moldura animada."},
    {1053, "Bilderna glider in i takt med musiken, var och en i en animerad ram."},
    {2052, "照片随着音乐节拍滑入，每张都配有动画相框。"},
    {1028, "相片隨著音樂節拍滑入，每張都配有動畫相框。"},
    {0, ""},
};
