// SPDX-License-Identifier: MIT
// The yardstick for the figures: a bare Qt 6 window of the game's size and board colour.
#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare Qt window"));
    window.setFixedSize(431, 301);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(16, 224, 128));
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    window.show();
    return app.exec();
}
