// Conversions between the core's types and Qt's: rasters, colours and rectangles.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <cstdint>

#include "app/core/widget_ops.h"
#include "image/image_ex.h"

// A copy of a raster as a QImage (32-bit with or without alpha, or grey); null for a null raster.
QImage ToQImage(const CImageEx& image);
// A colour word 0x00BBGGRR as a QColor.
inline QColor ColourOf(int32_t colour) { return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF); }
// The colour word of a QColor.
inline int ValueOf(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }
inline WinRect ToWinRect(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
