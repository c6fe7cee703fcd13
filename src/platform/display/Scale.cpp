// SPDX-License-Identifier: MIT
#include "platform/display/Scale.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QList>
#include <QMargins>
#include <QScreen>
#include <QtGui/private/qhighdpiscaling_p.h>
#include <qpa/qplatformscreen.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Whole device pixels only: the board is drawn in pixels, and a fractional factor would stretch
// some of them over two device pixels and others over one. Each factor is floored, never below 1:
// the screen's by Qt's rounding policy, the user's QT_SCALE_FACTOR and QT_SCREEN_SCALE_FACTORS here.
// So the product is whole and never larger than what was asked for.
// A factor that is not finite, or beyond any screen, is taken as "as large as fits": it starts at
// this bound, which keeps Qt's geometry in range, and fitScaleToScreens lowers it once the
// screens are known.
constexpr double LargestFactor = 100;

QByteArray flooredFactor(const QByteArray &factor)
{
    bool ok = false;
    const double value = factor.trimmed().toDouble(&ok);
    if (!ok)
        return factor;
    if (!std::isfinite(value) || value > LargestFactor)
        return QByteArray::number(LargestFactor);
    return QByteArray::number(std::max(1.0, std::floor(value)));
}

// Room for a title bar and borders, in the window's pixels: on Wayland Qt draws them itself at the
// window's scale, and a window manager's own are smaller than this at any scale.
constexpr QMargins FrameRoom(4, 32, 4, 4);

/**
 * The largest whole factor, at least 1 and at most the one the screen has now, at which a window
 * of this size fits the screen's free area with a frame.
 */
int fittingFactor(const QScreen *screen, QSize window)
{
    const QSize free = screen->handle()->availableGeometry().size();
    const QSize framed = window.grownBy(FrameRoom);
    const int fits = std::min(free.width() / framed.width(), free.height() / framed.height());
    return std::max(1, int(std::min(std::floor(QHighDpiScaling::factor(screen)), qreal(fits))));
}

} // namespace

void keepScaleFactorsWhole()
{
    // A policy in the environment would win over this one; Qt 6.8 also applies it only once the
    // application exists, and warns at every start that it came too late.
    qunsetenv("QT_SCALE_FACTOR_ROUNDING_POLICY");
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Floor);
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR"))
        qputenv("QT_SCALE_FACTOR", flooredFactor(qgetenv("QT_SCALE_FACTOR")));
    if (qEnvironmentVariableIsSet("QT_SCREEN_SCALE_FACTORS")) {
        // A semicolon-separated list of factors, each alone or as screen-name=factor.
        QList<QByteArray> specs = qgetenv("QT_SCREEN_SCALE_FACTORS").split(';');
        for (QByteArray &spec : specs) {
            const qsizetype equals = spec.lastIndexOf('=');
            spec = spec.left(equals + 1) + flooredFactor(spec.mid(equals + 1));
        }
        qputenv("QT_SCREEN_SCALE_FACTORS", specs.join(';'));
    }
}

// A factor whose window would not fit its screen leaves no window to play in: each screen gets the
// largest whole factor at which the window fits. Qt reads its factors once, at start; these calls
// change them before any window exists.
void fitScaleToScreens(QSize window)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    std::vector<int> factors;
    bool changed = false;
    for (const QScreen *screen : screens) {
        factors.push_back(fittingFactor(screen, window));
        changed = changed || factors.back() != QHighDpiScaling::factor(screen);
    }
    if (!changed)
        return;
    QHighDpiScaling::setGlobalFactor(1);
    for (qsizetype i = 0; i < screens.size(); ++i) {
        // A screen's own factor replaces the one from its density, but Qt reads it only once some
        // screen has been given one other than 1.
        QHighDpiScaling::setScreenFactor(screens[i], 2);
        QHighDpiScaling::setScreenFactor(screens[i], factors[size_t(i)]);
    }
}
