// SPDX-License-Identifier: MIT
#include "platform/Forms.h"

#include "platform/Controls.h"
#include "platform/Events.h"
#include "platform/Fonts.h"

#include <QCloseEvent>

TForm::TForm(QWidget *parent) : QWidget(parent)
{
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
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
    if (holdCloseUntilChainEnds(this)) {
        event->ignore();
        return;
    }
    bool canClose = true;
    const bool ok = !OnCloseQuery || runHandler([&] { OnCloseQuery(this, canClose); });
    if (ok && canClose)
        event->accept();
    else
        event->ignore();
}
