// SPDX-License-Identifier: MIT
#include "platform/Fonts.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHash>
#include <QStringList>

#include <cmath>

namespace {

QString fixedPitchFamily()
{
    // Never a proportional face: the status numbers must line up in one column.
    static const QStringList preferred = {QStringLiteral("ＭＳ ゴシック"), QStringLiteral("IPAGothic"),
                                          QStringLiteral("Noto Sans Mono CJK JP")};
    const QStringList available = QFontDatabase::families();
    for (const QString &family : preferred) {
        if (available.contains(family))
            return family;
    }
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

bool hasWholePixelAdvance(const QFont &font)
{
    const qreal advance = QFontMetricsF(font).horizontalAdvance(QLatin1Char('0'));
    return advance == std::floor(advance);
}

// A smaller size with crisp advances is worth at most this many pixels of legibility.
constexpr int MaxCrispShrink = 2;

QFont searchCellFont(const QString &family, int cellHeight)
{
    QFont font(family);
    font.setStyleHint(QFont::TypeWriter);
    // From the top down: every size tried loads a font engine, and the answer lies near the top.
    int largest = std::max(cellHeight, 1);
    for (; largest > 1; --largest) {
        font.setPixelSize(largest);
        if (QFontMetrics(font).height() <= cellHeight)
            break;
    }
    for (int size = largest; size >= std::max(largest - MaxCrispShrink, 1); --size) {
        font.setPixelSize(size);
        if (hasWholePixelAdvance(font))
            return font;
    }
    font.setPixelSize(largest);
    return font;
}

} // namespace

QFont fixedCellFont(const QString &family, int cellHeight)
{
    // Every label, panel and button asks again; each font engine costs a fontconfig match.
    static QHash<QPair<QString, int>, QFont> chosen;
    const QPair<QString, int> key(family, cellHeight);
    auto found = chosen.constFind(key);
    if (found == chosen.constEnd())
        found = chosen.insert(key, searchCellFont(family, cellHeight));
    return *found;
}

QFont fixedCellFont(int cellHeight)
{
    static const QString family = fixedPitchFamily();
    return fixedCellFont(family, cellHeight);
}
