// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <cstdint>

/** A colour value: 0x00BBGGRR, or a system colour when the top bit is set. */
using TColor = uint32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clGray = 0x808080;
// System colours, resolved from the application palette.
constexpr TColor clWindowText = 0x80000008;
constexpr TColor clBtnFace = 0x8000000F;

/** The one place where colour values turn into Qt colours. */
QColor toQColor(TColor color);
