// SPDX-License-Identifier: MIT
#pragma once

#include <QFont>

/** The game's fixed-pitch Japanese face at the largest size whose cell fits cellHeight pixels. */
QFont fixedCellFont(int cellHeight);
