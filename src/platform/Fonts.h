// SPDX-License-Identifier: MIT
#pragma once

#include <QFont>
#include <QString>

/** The game's fixed-pitch Japanese face at the best size whose cell fits cellHeight pixels. */
QFont fixedCellFont(int cellHeight);

/**
 * family at the largest pixel size whose cell (ascent + descent) fits cellHeight, or at a size
 * at most 2 pixels smaller when that one advances by whole pixels, so that numbers line up crisply.
 */
QFont fixedCellFont(const QString &family, int cellHeight);
