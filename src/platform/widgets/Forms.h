// SPDX-License-Identifier: MIT
#pragma once

#include "platform/display/Colors.h"

#include <QString>
#include <QWidget>

#include <functional>

/** A top-level window with a fixed frame, minimise and close boxes and no maximise box. */
class TForm : public QWidget
{
    Q_OBJECT

public:
    explicit TForm(QWidget *parent = nullptr);

    std::function<void(QObject *Sender)> OnCreate;
    std::function<void(QObject *Sender)> OnShow;
    std::function<void(QObject *Sender, bool &CanClose)> OnCloseQuery;
    /** A typed character that the focused control in the window did not use (see typedCharacter). */
    std::function<void(QObject *Sender, QChar Key)> OnKeyPress;

    void setCaption(const QString &caption) { setWindowTitle(caption); }
    QString Caption() const { return windowTitle(); }
    void setColor(TColor color);
    /** The window's font: the game's fixed-pitch face with this cell height. */
    void setFontHeight(int cellHeight);
    /**
     * FormCreate turns it on so that the board's frames never flicker; Qt's widgets always paint
     * through a back buffer, so that holds already and the call changes nothing.
     */
    void setDoubleBuffered(bool) {}
    int ClientWidth() const { return width(); }
    int ClientHeight() const { return height(); }
    void setClientWidth(int width);
    void setClientHeight(int height);
    /** Carries out the window's pending repaint before it returns. */
    void Update();

    /** Runs OnCreate; the application object calls it once the form is built. */
    void doCreate();

Q_SIGNALS:
    /** A close request was granted: the window goes. */
    void closed();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void followMaximiseRequests();

    bool m_followsMaximiseRequests = false;
};
