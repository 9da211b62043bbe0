#pragma once

// The interface's one set of colours: always dark, one value each, made at compile time
// and shared. Every view takes its surfaces, text, strokes, fills and signal colours from here.

#include <QColor>
#include <QString>

#include <cstdint>

class QLinearGradient;
class QPalette;
class QRectF;

namespace talvo::Palette {

namespace detail {
// White or black at an opacity given in hundredths.
constexpr QColor white(int percent) { return QColor(255, 255, 255, (percent * 255 + 50) / 100); }
constexpr QColor black(int percent) { return QColor(0, 0, 0, (percent * 255 + 50) / 100); }
} // namespace detail

inline constexpr QColor window{11, 11, 11};
inline constexpr QColor card{22, 22, 23};
inline constexpr QColor sheet{24, 24, 23};
inline constexpr QColor raised{31, 31, 33};
inline constexpr QColor raisedHot{41, 41, 44}; // a raised button under the pointer, pressed or focused
inline constexpr QColor text{236, 236, 236};
inline constexpr QColor textSecondary{163, 163, 168};
inline constexpr QColor textTertiary{110, 110, 116};
inline constexpr QColor textOnLight{17, 17, 17};
inline constexpr QColor errorText{240, 113, 103};
inline constexpr QColor link{100, 168, 255};
inline constexpr QColor blue{10, 132, 255};
inline constexpr QColor green{48, 209, 88};
inline constexpr QColor orange{255, 159, 10};
inline constexpr QColor yellow{255, 214, 10};
inline constexpr QColor red{255, 69, 58};
inline constexpr QColor coral{255, 138, 112};
// The ring around the control that holds the keyboard focus: a light blue that reads on
// every surface and on the light primary pill.
inline constexpr QColor focusRing{94, 164, 255};

inline constexpr QColor white02 = detail::white(2);
inline constexpr QColor white05 = detail::white(5);
inline constexpr QColor white06 = detail::white(6);
inline constexpr QColor white08 = detail::white(8);
inline constexpr QColor white10 = detail::white(10);
inline constexpr QColor white12 = detail::white(12);
inline constexpr QColor white13 = detail::white(13);
inline constexpr QColor white14 = detail::white(14);
inline constexpr QColor white15 = detail::white(15);
inline constexpr QColor white20 = detail::white(20);
inline constexpr QColor white25 = detail::white(25);
inline constexpr QColor white40 = detail::white(40);
inline constexpr QColor white50 = detail::white(50);
inline constexpr QColor white55 = detail::white(55);
inline constexpr QColor white75 = detail::white(75);
inline constexpr QColor white80 = detail::white(80);
inline constexpr QColor white90 = detail::white(90);
inline constexpr QColor white92 = detail::white(92);
inline constexpr QColor white100 = detail::white(100);
inline constexpr QColor shade = detail::black(30);
// Over a frozen screen: its dimming, and the bubble of the hint.
inline constexpr QColor frozenDim = detail::black(35);
inline constexpr QColor frozenHint = detail::black(70);
// The talk pill's card over any desktop, and its thinking dot.
inline constexpr QColor pillCard = detail::black(88);
inline constexpr QColor white70 = detail::white(70);
// A resting control over a card, such as a task card's stop button.
inline constexpr QColor white65 = detail::white(65);

// The application palette built from the colours above, for Qt's own controls.
QPalette applicationPalette();

} // namespace talvo::Palette

namespace talvo {

// A stable 32-bit hash of a name, walked by code point (djb2 with XOR).
std::uint32_t nameHash(const QString &name);

// One of eight avatar colours, the same for the same name on every run and machine.
QColor colorForName(const QString &name);

// The fade at the trailing edge of clipped text: opaque black until 24 px before the right
// edge of `frame`, clear at it. Used as a mask: the content shows where it is black.
inline constexpr qreal edgeFadeWidth = 24;
QLinearGradient edgeFadeMask(const QRectF &frame);

} // namespace talvo
