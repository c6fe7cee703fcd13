// SPDX-License-Identifier: MIT
#include "platform/Forms.h"

#include "platform/Accessibility.h"
#include "platform/Controls.h"
#include "platform/Events.h"
#include "platform/Fonts.h"
#include "platform/HeldInput.h"
#include "platform/Keys.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPointer>

TForm::TForm(QWidget *parent) : QWidget(parent)
{
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    installAccessibleControls();
}

void TForm::setColor(TColor color)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, toQColor(color));
    setPalette(p);
    setAutoFillBackground(true);
}

void TForm::setFontHeight(int cellHeight)
{
    setFont(fixedCellFont(cellHeight));
}

void TForm::setClientWidth(int width)
{
    setFixedSize(width, height());
    arrangeAligned(this);
}

void TForm::setClientHeight(int height)
{
    setFixedSize(width(), height);
    arrangeAligned(this);
}

void TForm::Update()
{
    repaintWindowNow(this);
}

void TForm::doCreate()
{
    if (OnCreate)
        runHandler([this] { OnCreate(this); });
}

void TForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Restoring from the task bar is not a new showing.
    if (!event->spontaneous() && OnShow)
        runHandler([this] { OnShow(this); });
}

void TForm::closeEvent(QCloseEvent *event)
{
    // Waits for the running chain like other input. A Wayland compositor's close request is not
    // queued by Qt: it reaches the window in any pause or frame.
    if (inputHeldNow()) {
        event->ignore();
        deliverInput([window = QPointer<TForm>(this)] {
            if (window)
                window->close();
        });
        return;
    }
    bool canClose = true;
    const bool ok = !OnCloseQuery || runHandler([&] { OnCloseQuery(this, canClose); });
    if (ok && canClose)
        event->accept();
    else
        event->ignore();
}

void TForm::keyPressEvent(QKeyEvent *event)
{
    // Keys the focused button does not use (all but Space) come up to its window.
    const QChar key = typedCharacter(event);
    if (!OnKeyPress || key.isNull()) {
        QWidget::keyPressEvent(event);
        return;
    }
    runHandler([&] { OnKeyPress(this, key); });
}
