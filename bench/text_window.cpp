// SPDX-License-Identifier: MIT
// The fair yardstick for the figures: the bare window plus what any window with text pays for,
// a label "Select Bet?" and 12 push buttons in IPAGothic at pixel size 20, in the Fusion style.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStyleFactory>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QWidget window;
    window.setWindowTitle(QStringLiteral("Qt window with text"));
    window.setFixedSize(431, 301);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(16, 224, 128));
    window.setPalette(palette);
    window.setAutoFillBackground(true);

    QFont font(QStringLiteral("IPAGothic"));
    font.setPixelSize(20);
    auto *label = new QLabel(QStringLiteral("Select Bet?"), &window);
    label->setFont(font);
    label->move(79, 56);
    for (int i = 0; i < 12; ++i) {
        auto *button = new QPushButton(QString::number(i + 1), &window);
        button->setFont(font);
        button->setGeometry(282 + (i % 2) * 72, 80 + (i / 2) * 34, 68, 30);
    }
    window.show();
    return app.exec();
}
