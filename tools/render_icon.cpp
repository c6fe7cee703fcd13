// SPDX-License-Identifier: MIT
// Renders the game's 32 x 32 icon as a PNG, scaled by a whole factor without smoothing.
// Usage: render_icon <icon.xpm> <factor> <out.png>
#include <QGuiApplication>
#include <QImage>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 4) {
        std::fputs("usage: render_icon <icon.xpm> <factor> <out.png>\n", stderr);
        return 2;
    }
    const QImage icon(QString::fromLocal8Bit(argv[1]));
    const int factor = QByteArray(argv[2]).toInt();
    if (icon.isNull() || factor < 1)
        return 1;
    const QImage scaled = icon.scaled(icon.size() * factor, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return scaled.save(QString::fromLocal8Bit(argv[3]), "PNG") ? 0 : 1;
}
