// SPDX-License-Identifier: MIT
#pragma once

#include "platform/display/Colors.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include <functional>

enum TAlign { alNone, alTop, alRight };

/**
 * A label that takes the size of its text. A screen reader is told of each caption that shows,
 * once: not of an empty one, nor of one set while the label is hidden until it shows.
 */
class TLabel : public QLabel
{
    Q_OBJECT

public:
    explicit TLabel(QWidget *parent = nullptr);

    void setCaption(const QString &caption);
    QString Caption() const { return text(); }
    /** Gives the label a font of its own with this cell height. */
    void setFontHeight(int cellHeight);
    void setFontColor(TColor color);
    /** Repaints the window at once. */
    void Update();

protected:
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void fitToText();
    void tellReader();

    QString m_toldReader;
};

/** A raised panel with a 1-pixel bevel, which aligned panels dock into. */
class TPanel : public QFrame
{
    Q_OBJECT

public:
    static constexpr int BevelWidth = 1;

    explicit TPanel(QWidget *parent = nullptr);

    TAlign Align() const { return m_align; }
    void setAlign(TAlign align);
    /** Moves the panel, with everything on it, into another container. */
    void setParentControl(QWidget *container);
    void setClientWidth(int width);
    /** Repaints the window at once. */
    void Update();

protected:
    void initStyleOption(QStyleOptionFrame *option) const override;

private:
    TAlign m_align = alNone;
};

/** A push button with a tag and a caption drawn in its own font colour. */
class TBitBtn : public QPushButton
{
    Q_OBJECT

public:
    explicit TBitBtn(QWidget *parent = nullptr);

    std::function<void(QObject *Sender)> OnClick;

    int Tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    void setFontColor(TColor color);
    void setFontHeight(int cellHeight);
    /** Clicks the button as a press with the mouse would; nothing while it or its panel is disabled. */
    void Click() { click(); }

protected:
    void initStyleOption(QStyleOptionButton *option) const override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    int m_tag = 0;
};

/** Lays out the aligned panels of a container: top panels stacked, right panels at the edge. */
void arrangeAligned(QWidget *container);
