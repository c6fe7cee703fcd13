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

#ifdef Q_OS_WASM
/**
 * Registers the face compiled into the page, which has every glyph the game shows, and returns
 * it at the size of a message box's text. A page has no fonts of its own.
 */
QFont embeddedFont();
#endif
