/*
 * Holds the Zerlo style's display name and description, each as a table of rows pairing a locale
 * key with a text. Both tables list the same sixteen keys in the same order and close with a row
 * of key 0 and no text. The size 17 counts that closing row. This file includes the header that
 * declares both arrays with size 17, so a change in the number of rows must be made in both places
 * or the build fails.
 */
#include "styles/zerlo/ZerloTexts.h"

// The name is a proper name and reads the same in every language.
const LocalizedTextEntry ZerloNames[17] = {
    {1030, "Zerlo"},
    {1031, "Zerlo"},
    {1033, "Zerlo"},
    {3082, "Zerlo"},
    {1035, "Zerlo"},
    {1036, "Zerlo"},
    {1040, "Zerlo"},
    {1041, "Zerlo"},
    {1042, "Zerlo"},
    {1043, "Zerlo"},
    {1044, "Zerlo"},
    {2070, "Zerlo"},
    {1046, "Zerlo"},
    {1053, "Zerlo"},
    {2052, "Zerlo"},
    {1028, "Zerlo"},
    {0, ""},
};

// Holds one description per locale key, in the order of the name table. Each text tells of a calm
// style in which a picture stays for the length of its animation, with plain cuts between
// pictures.
const LocalizedTextEntry ZerloDescriptions[17] = {
    {1030, "En rolig stil: hvert billede vises, så længe dets blide animation varer, med enkle klip imellem."},
    {1031, "Ein ruhiger Stil: Jedes Bild bleibt so lange wie seine sanfte Animation, verbunden durch einfache Schnitte."},
    {1033, "A calm style: each picture stays for the length of its gentle animation, joined by plain cuts."},
    {3082, "Un estilo tranquilo: cada foto dura lo que su suave animación, unida a la siguiente por cortes simples."},
    {1035, "Rauhallinen tyyli: jokainen kuva näkyy pehmeän animaationsa ajan, ja kuvat vaihtuvat suorin leikkauksin."},
    {1036, "Un style calme : chaque photo reste le temps de son animation douce, reliée à la suivante par une coupe franche."},
    {1040, "Uno stile calmo: ogni foto resta per la durata della sua animazione delicata, unita alla successiva da un taglio netto."},
    {1041, "落ち着いたスタイル：各写真は穏やかなアニメーションの長さだけ表示され、シンプルなカットでつながります。"},
    {1042, "차분한 스타일: 각 사진은 부드러운 애니메이션 길이만큼 보여지며 단순한 컷으로 이어집니다."},
    {1043, "Een rustige stijl: elke foto blijft zo lang als zijn zachte animatie, met harde overgangen ertussen."},
    {1044, "En rolig stil: hvert bilde vises så lenge den myke animasjonen varer, med enkle klipp imellom."},
    {2070, "Um estilo calmo: cada fotografia fica o tempo da sua animação suave, ligada à seguinte por cortes simples."},
    {1046, "Um estilo calmo: cada foto fica na tela pelo tempo de sua animação suave, ligada à próxima por cortes simples."},
    {1053, "En lugn stil: varje bild visas så länge som dess mjuka animation, med raka klipp emellan."},
    {2052, "舒缓的风格：每张照片随其柔和的动画停留，之间以直接切换相连。"},
    {1028, "舒緩的風格：每張相片隨其柔和的動畫停留，之間以直接切換相連。"},
    {0, ""},
};
