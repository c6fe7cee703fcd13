// SPDX-License-Identifier: MIT
#include "platform/widgets/Forms.h"

#include "platform/widgets/Accessibility.h"
#include "platform/widgets/Controls.h"
#include "platform/input/Handlers.h"
#include "platform/display/Repaint.h"
#include "platform/display/Fonts.h"
#include "platform/input/HeldInput.h"
#include "platform/input/Keys.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QWindow>

namespace {

constexpr Qt::WindowStates FillingStates = Qt::WindowMaximized | Qt::WindowFullScreen;

} // namespace

TForm::TForm(QWidget *parent) : QWidget(parent)
{
#ifdef Q_OS_WASM
    // A page is the game's frame: the board sits in it without a title bar to drag or close.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
#else
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
#endif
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

// Qt's own Wayland title bar always has a maximise button, whatever the window's flags and fixed
// size. An xdg-shell compositor then requires the window to take exactly the maximised size, and
// kills the program if it keeps its fixed one. So while maximised the window lets its surface
// follow the compositor's size, the controls staying where they are on the form's colour, and it
// takes its fixed size back once the compositor has restored it.
//
// The bound is lifted when the window's maximise is requested: Qt's Wayland plugin clamps the
// size to the window's bounds when it applies the compositor's answer, before any event of ours.
void TForm::followMaximiseRequests()
{
    if (m_followsMaximiseRequests || !windowHandle() || !onWayland())
        return;
    m_followsMaximiseRequests = true;
    connect(windowHandle(), &QWindow::windowStateChanged, this, [this](Qt::WindowState state) {
        if (state & FillingStates)
            windowHandle()->setMaximumSize(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    });
}

void TForm::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Here the compositor's restored size is already applied, so the bound no longer clips it.
    if (event->type() == QEvent::WindowStateChange && m_followsMaximiseRequests
        && !(windowState() & FillingStates) && windowHandle()->maximumSize() != maximumSize())
        windowHandle()->setMaximumSize(maximumSize());
}

void TForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    followMaximiseRequests();
    // Restoring from the task bar is not a new showing.
    if (!event->spontaneous() && OnShow)
        runHandler([this] { OnShow(this); });
}

void TForm::closeEvent(QCloseEvent *event)
{
    // Waits for the running chain like other input, then comes before anything queued meanwhile.
    // A Wayland compositor's close request is not queued by Qt: it reaches the window in any
    // pause or frame.
    if (inputHeldNow()) {
        event->ignore();
        deliverInputFirst([window = QPointer<TForm>(this)] {
            if (window)
                window->close();
        });
        return;
    }
    bool canClose = true;
    const bool ok = !OnCloseQuery || runHandler([&] { OnCloseQuery(this, canClose); });
    if (ok && canClose) {
        event->accept();
        Q_EMIT closed();
    } else {
        event->ignore();
    }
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
