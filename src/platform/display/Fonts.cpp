// SPDX-License-Identifier: MIT
#include "platform/display/Fonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QList>
#include <QRawFont>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

#if defined(Q_OS_WASM) || defined(PENDRIX_EMBEDDED_FACE)
// Noto Sans Mono CJK JP cut down to the characters the game shows: made by scripts/web-build.sh
// for the page, by tools/subset_font.py for the desktop.
const QString &embeddedFamily()
{
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/PendrixMono.otf"));
        return QFontDatabase::applicationFontFamilies(id).value(0);
    }();
    return family;
}
#endif

QString fixedPitchFamily()
{
#ifdef Q_OS_WASM
    if (!embeddedFamily().isEmpty())
        return embeddedFamily();
#endif
    // Never a proportional face: the status numbers must line up in one column.
    static const QStringList preferred = {QStringLiteral("ＭＳ ゴシック"),
#ifdef Q_OS_WIN
                                          // The same face, as a Windows in another language lists it.
                                          QStringLiteral("MS Gothic"),
#endif
                                          QStringLiteral("IPAGothic"), QStringLiteral("Noto Sans Mono CJK JP")};
    const QStringList available = QFontDatabase::families();
    for (const QString &family : preferred) {
        if (available.contains(family))
            return family;
    }
    for (const QString &family : available) {
        if (QFontDatabase::isFixedPitch(family) && QFontDatabase::writingSystems(family).contains(QFontDatabase::Japanese))
            return family;
    }
#ifdef PENDRIX_EMBEDDED_FACE
    // No installed face has the game's Japanese, or there is no face at all: the built-in one
    // draws every text, the error box's too, where the others have no glyphs.
    if (QFontDatabase::families(QFontDatabase::Japanese).isEmpty() && !embeddedFamily().isEmpty()) {
        QFont text = QGuiApplication::font();
        text.setFamilies({embeddedFamily()});
        QGuiApplication::setFont(text);
        return embeddedFamily();
    }
#endif
    // The system's fixed face, unless it is missing and quietly replaced by a proportional one,
    // as on a Windows without Courier New.
    const QFont system = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (QFontInfo(system).fixedPitch())
        return system.family();
    for (const QString &family : available) {
        if (QFontDatabase::isFixedPitch(family))
            return family;
    }
    return system.family();
}

bool isWhole(qreal advance)
{
    return advance == std::floor(advance);
}

bool hasWholePixelAdvance(const QFont &font)
{
    return isWhole(QFontMetricsF(font).horizontalAdvance(QLatin1Char('0')));
}

// A smaller size with crisp advances is worth at most this many pixels of legibility.
constexpr int MaxCrispShrink = 2;

struct Choice
{
    int pixelSize;
    bool crisp;
};

/** The rule, on sizes whose cells and advances the caller measures. */
template<typename CellAt, typename CrispAt>
Choice choose(int cellHeight, CellAt cellAt, CrispAt crispAt)
{
    // From the top down, since the answer lies near the top.
    int largest = std::max(cellHeight, 1);
    while (largest > 1 && cellAt(largest) > cellHeight)
        --largest;
    for (int size = largest; size >= std::max(largest - MaxCrispShrink, 1); --size) {
        if (crispAt(size))
            return {size, true};
    }
    return {largest, false};
}

QFont cellFont(const QString &family, int pixelSize)
{
    QFont font(family);
    font.setStyleHint(QFont::TypeWriter);
    font.setPixelSize(pixelSize);
    return font;
}

/** The exact way: a font engine, with its fontconfig match, for every size tried. */
int chooseWithEngines(const QString &family, int cellHeight)
{
    return choose(
               cellHeight, [&](int size) { return QFontMetrics(cellFont(family, size)).height(); },
               [&](int size) { return hasWholePixelAdvance(cellFont(family, size)); })
        .pixelSize;
}

/**
 * The cheap way: sizes are measured on copies of the face loaded at loadedSize, which share its
 * settings and need no fontconfig match; a matched engine for every size tried made most of
 * the start-up's font cost. The chosen size is checked on its own engine, which it needs anyway.
 */
int choosePixelSize(const QString &family, int cellHeight, int loadedSize)
{
    QRawFont face = QRawFont::fromFont(cellFont(family, loadedSize));
    if (face.isValid()) {
        auto at = [&face](int size) -> const QRawFont & {
            face.setPixelSize(size);
            return face;
        };
        const Choice choice = choose(
            cellHeight,
            [&](int size) {
                // As QFontMetrics::height(): ascent and descent each rounded to whole pixels.
                const QRawFont &f = at(size);
                return int(std::floor(f.ascent() + 0.5) + std::floor(f.descent() + 0.5));
            },
            [&](int size) {
                const QRawFont &f = at(size);
                const QList<quint32> zero = f.glyphIndexesForString(QStringLiteral("0"));
                return isWhole(f.advancesForGlyphIndexes(zero).value(0).x());
            });
        const QFont font = cellFont(family, choice.pixelSize);
        if (QFontMetrics(font).height() <= cellHeight && hasWholePixelAdvance(font) == choice.crisp)
            return choice.pixelSize;
    }
    return chooseWithEngines(family, cellHeight);
}

} // namespace

QFont fixedCellFont(const QString &family, int cellHeight)
{
    // Every label, panel and button asks again. Sizes only, not fonts or faces: those hold font
    // engines, which must not outlive the application object.
    static QHash<QPair<QString, int>, int> chosen;
    static QHash<QString, int> loadedSize; // a size of each family whose engine is loaded
    const QPair<QString, int> key(family, cellHeight);
    auto found = chosen.constFind(key);
    if (found == chosen.constEnd()) {
        const int size = choosePixelSize(family, cellHeight, loadedSize.value(family, std::max(cellHeight, 1)));
        loadedSize.insert(family, size);
        found = chosen.insert(key, size);
    }
    return cellFont(family, *found);
}

QFont fixedCellFont(int cellHeight)
{
    static const QString family = fixedPitchFamily();
    return fixedCellFont(family, cellHeight);
}

#ifdef Q_OS_WASM
QFont embeddedFont()
{
    QFont font(embeddedFamily());
    font.setPixelSize(14);
    return font;
}
#endif
