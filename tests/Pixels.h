// SPDX-License-Identifier: MIT
#pragma once

#include "Fom_Main.h"

#include <QImage>

inline QRgb rgbOf(TColor color)
{
    return toQColor(color).rgb();
}

inline QRgb pixelAt(const QImage &image, int x, int y)
{
    return image.pixel(x, y) | 0xFF000000u;
}

/** True when the slot shows a black outline with nothing but aqua inside. */
inline bool isCardBack(const QImage &image, const TRect &r)
{
    for (int y = r.Top; y < r.Bottom; ++y) {
        for (int x = r.Left; x < r.Right; ++x) {
            const bool outline = x == r.Left || x == r.Right - 1 || y == r.Top || y == r.Bottom - 1;
            if (pixelAt(image, x, y) != rgbOf(outline ? clBlack : clAqua))
                return false;
        }
    }
    return true;
}
