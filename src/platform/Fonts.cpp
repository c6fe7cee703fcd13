// SPDX-License-Identifier: MIT
#include "platform/Fonts.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QFontMetricsF>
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

} // namespace

QFont fixedCellFont(int cellHeight)
{
    static const QString family = fixedPitchFamily();
    QFont best(family);
    best.setStyleHint(QFont::TypeWriter);
    best.setPixelSize(1);
    bool bestWhole = false;
    for (int size = 1; size <= cellHeight; ++size) {
        QFont candidate = best;
        candidate.setPixelSize(size);
        if (QFontMetrics(candidate).height() > cellHeight)
            break;
        const bool whole = hasWholePixelAdvance(candidate);
        if (whole || !bestWhole) {
            best = candidate;
            bestWhole = whole;
        }
    }
    return best;
}
