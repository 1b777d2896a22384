#pragma once
// Named colours the screens share, by their material-palette names (a shade
// number where the screens use a lighter one than the base colour).
#include <QColor>

namespace orv::palette {

inline const QColor amber{0xFF, 0xC1, 0x07};
inline const QColor amberAccent{0xFF, 0xD7, 0x40};
inline const QColor orange{0xFF, 0x98, 0x00};
inline const QColor orangeAccent{0xFF, 0xAB, 0x40};
inline const QColor deepOrange{0xFF, 0x57, 0x22};
inline const QColor deepOrange400{0xFF, 0x70, 0x43};
inline const QColor gold{0xFF, 0xD7, 0x00};
inline const QColor red{0xF4, 0x43, 0x36};
inline const QColor softRed{0xFC, 0x65, 0x65};
inline const QColor green{0x4C, 0xAF, 0x50};
inline const QColor greenAccent{0x69, 0xF0, 0xAE};
inline const QColor softGreen{0x4A, 0xDE, 0x80};
inline const QColor teal400{0x26, 0xA6, 0x9A};
inline const QColor tealAccent{0x64, 0xFF, 0xDA};
inline const QColor cyan400{0x26, 0xC6, 0xDA};
inline const QColor cyanAccent{0x18, 0xFF, 0xFF};
inline const QColor lightBlue300{0x4F, 0xC3, 0xF7};
inline const QColor lightBlueAccent{0x40, 0xC4, 0xFF};
inline const QColor purple{0x9C, 0x27, 0xB0};
inline const QColor purple400{0xAB, 0x47, 0xBC};

}  // namespace orv::palette
