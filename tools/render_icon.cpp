// SPDX-License-Identifier: MIT
// Renders the game's 32 x 32 icon as a PNG, scaled by a whole factor without smoothing, or as
// the Windows icon file that Pendrix.exe carries (res/windows/Pendrix.ico): 16 colours, 4 bits.
// Given a side, the PNG is that square with the scaled icon in its middle and the rest the colour
// of the icon's corner (the board's green): the page's icons of 180 px, and those a phone may cut
// to a circle, whose cards must stay inside it.
// Usage: render_icon <icon.xpm> <factor> <out.png> [side]
//        render_icon <icon.xpm> 1 <out.ico>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QtEndian>

#include <algorithm>
#include <cstdio>

namespace {

// The Windows 16-colour palette, in its order.
constexpr QRgb Palette16[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
                                0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

template<typename T>
void put(QByteArray &out, T value)
{
    const T little = qToLittleEndian(value);
    out.append(reinterpret_cast<const char *>(&little), sizeof little);
}

/** One image in an icon directory: a bottom-up 4-bit bitmap of twice the height, then an all-opaque mask. */
bool writeIco(const QImage &icon, const QString &path)
{
    const int side = icon.width();
    if (side != icon.height() || side % 8 != 0 || side > 255)
        return false;
    QByteArray pixels;
    for (int y = side - 1; y >= 0; --y) {
        for (int x = 0; x < side; x += 2) {
            uchar pair = 0;
            for (int half = 0; half < 2; ++half) {
                const QRgb colour = icon.pixel(x + half, y) & 0xFFFFFF;
                const QRgb *found = std::find(std::begin(Palette16), std::end(Palette16), colour);
                if (found == std::end(Palette16)) {
                    std::fprintf(stderr, "render_icon: #%06X is not one of the 16 colours\n", colour);
                    return false;
                }
                pair = uchar(pair << 4 | (found - Palette16));
            }
            pixels.append(char(pair));
        }
    }
    const QByteArray mask(side * side / 8, '\0'); // rows of 32 bits, so no padding
    const quint32 imageSize = quint32(40 + sizeof Palette16 + pixels.size() + mask.size());

    QByteArray out;
    put<quint16>(out, 0); // icon directory: reserved, type 1 (icon), one image
    put<quint16>(out, 1);
    put<quint16>(out, 1);
    out.append(char(side)).append(char(side)).append(char(16)).append(char(0));
    put<quint16>(out, 1); // planes
    put<quint16>(out, 4); // bits per pixel
    put<quint32>(out, imageSize);
    put<quint32>(out, 6 + 16);
    put<quint32>(out, 40); // BITMAPINFOHEADER
    put<qint32>(out, side);
    put<qint32>(out, side * 2);
    put<quint16>(out, 1);
    put<quint16>(out, 4);
    put<quint32>(out, 0); // no compression
    put<quint32>(out, quint32(pixels.size() + mask.size()));
    put<qint32>(out, 0);
    put<qint32>(out, 0);
    put<quint32>(out, 16);
    put<quint32>(out, 0);
    for (const QRgb colour : Palette16)
        put<quint32>(out, colour); // blue, green, red, 0 in memory
    out += pixels + mask;

    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(out) == out.size();
}

/** The icon in the middle of a square of the given side, filled with the colour of its corner. */
QImage padded(const QImage &icon, int side)
{
    if (side == icon.width())
        return icon;
    QImage square(side, side, QImage::Format_RGB32);
    square.fill(icon.pixel(0, 0));
    const int margin = (side - icon.width()) / 2;
    QPainter(&square).drawImage(margin, margin, icon);
    return square;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 4 && argc != 5) {
        std::fputs("usage: render_icon <icon.xpm> <factor> <out.png|out.ico> [side]\n", stderr);
        return 2;
    }
    const QImage icon(QString::fromLocal8Bit(argv[1]));
    const int factor = QByteArray(argv[2]).toInt();
    if (icon.isNull() || factor < 1)
        return 1;
    const QString out = QString::fromLocal8Bit(argv[3]);
    if (out.endsWith(QLatin1String(".ico")))
        return factor == 1 && writeIco(icon, out) ? 0 : 1;
    const QImage scaled = icon.scaled(icon.size() * factor, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    const int side = argc == 5 ? QByteArray(argv[4]).toInt() : scaled.width();
    if (side < scaled.width() || (side - scaled.width()) % 2 != 0)
        return 1;
    return padded(scaled, side).save(out, "PNG") ? 0 : 1;
}
