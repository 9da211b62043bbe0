#pragma once

// What a view draws, for tests that check its pixels: the widget drawn on a ground colour
// (the window's), and a few measures of an area of the picture.

#include <QColor>
#include <QImage>
#include <QRect>

class QWidget;

namespace talvo::test {

// `widget` and its children drawn at `density` times their size on `ground`.
QImage drawnOn(QWidget *widget, const QColor &ground, qreal density = 2);

// The areas below are in the widget's own pixels; a null one is the whole picture.

// How far the pixels stand from `ground`, all told: text and fills add to it, a dimmed
// control adds less.
qint64 ink(const QImage &image, const QColor &ground, const QRect &area = {});
// How many pixels are within `tolerance` of `colour` in each component.
int pixelsOf(const QImage &image, const QColor &colour, const QRect &area = {}, int tolerance = 12);
// Whether the area holds one colour only: nothing is drawn on it.
bool isPlain(const QImage &image, const QRect &area);

} // namespace talvo::test
