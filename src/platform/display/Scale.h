// SPDX-License-Identifier: MIT
#pragma once

#include <QSize>

/**
 * Floors every scale factor the user sets (QT_SCALE_FACTOR, QT_SCREEN_SCALE_FACTORS) and Qt's
 * rounding of the screens' own, so the board is drawn in whole device pixels. Before the
 * QApplication is built: Qt reads them once.
 */
void keepScaleFactorsWhole();

/**
 * Gives each screen the largest whole factor, at least 1 and at most the one it has, at which a
 * window of this size fits it with a frame. Before any window exists.
 */
void fitScaleToScreens(QSize window);
