// SPDX-License-Identifier: MIT
#include "platform/widgets/Controls.h"

#include "platform/input/Handlers.h"
#include "platform/display/Repaint.h"
#include "platform/display/Fonts.h"
#include "platform/input/Keys.h"

#include <QAccessible>
#include <QEvent>
#include <QKeyEvent>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <vector>

namespace {

// The look of a control on a disabled panel stays as it is; its colours tell the player.
void keepLookWhenDisabled(QWidget *widget)
{
    QPalette palette = widget->palette();
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        const auto r = QPalette::ColorRole(role);
        palette.setColor(QPalette::Disabled, r, palette.color(QPalette::Active, r));
    }
    widget->setPalette(palette);
}

// Fusion draws a disabled button's outline and a disabled panel's bevel lighter. A closed panel
// keeps its look (only its grey captions tell the player), so controls are drawn as enabled
// while their panel still takes no input.
void drawAsEnabled(const QWidget *widget, QStyleOption &option)
{
    if (widget->isEnabled())
        return;
    option.state |= QStyle::State_Enabled;
    option.palette.setCurrentColorGroup(widget->isActiveWindow() ? QPalette::Active : QPalette::Inactive);
}

QRect innerArea(QWidget *container)
{
    if (qobject_cast<TPanel *>(container))
        return container->rect().adjusted(TPanel::BevelWidth, TPanel::BevelWidth, -TPanel::BevelWidth,
                                          -TPanel::BevelWidth);
    return container->rect();
}

} // namespace

TLabel::TLabel(QWidget *parent) : QLabel(parent)
{
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setContentsMargins(0, 0, 0, 0);
    keepLookWhenDisabled(this);
    // QLabel tells a reader of every new text unless the label has a name of its own, so clearing a
    // message just before the next one is shown would be read as that message twice. This name
    // only silences QLabel: a reader is given the caption as the name (installAccessibleControls),
    // and tellReader reports it.
    setAccessibleName(QStringLiteral("TLabel"));
}

void TLabel::setCaption(const QString &caption)
{
    setText(caption);
    fitToText();
    tellReader();
}

void TLabel::tellReader()
{
    if (isHidden() || text().isEmpty()) {
        m_toldReader.clear();
        return;
    }
    if (text() == m_toldReader)
        return;
    m_toldReader = text();
    QAccessibleEvent changed(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
}

bool TLabel::event(QEvent *event)
{
    const bool result = QLabel::event(event);
    if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
        tellReader();
    return result;
}

void TLabel::setFontHeight(int cellHeight)
{
    setFont(fixedCellFont(cellHeight));
    fitToText();
}

void TLabel::setFontColor(TColor color)
{
    QPalette p = palette();
    p.setColor(QPalette::WindowText, toQColor(color));
    setPalette(p);
}

void TLabel::Update()
{
    repaintWindowNow(this);
}

void TLabel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        fitToText();
    QLabel::changeEvent(event);
}

void TLabel::fitToText()
{
    const QFontMetrics metrics(font());
    resize(metrics.horizontalAdvance(text()), metrics.height());
}

TPanel::TPanel(QWidget *parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(BevelWidth);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, toQColor(clBtnFace));
    setPalette(p);
}

void TPanel::setAlign(TAlign align)
{
    m_align = align;
    if (parentWidget())
        arrangeAligned(parentWidget());
}

void TPanel::setParentControl(QWidget *container)
{
    // The old container is not re-stacked: panels moved one after another keep their order.
    const bool hidden = isHidden();
    setParent(container);
    if (!hidden)
        show();
    arrangeAligned(container);
}

void TPanel::setClientWidth(int width)
{
    resize(width, height());
    arrangeAligned(this);
    if (parentWidget())
        arrangeAligned(parentWidget());
}

void TPanel::initStyleOption(QStyleOptionFrame *option) const
{
    QFrame::initStyleOption(option);
    drawAsEnabled(this, *option);
}

void TPanel::Update()
{
    repaintWindowNow(this);
}

TBitBtn::TBitBtn(QWidget *parent) : QPushButton(parent)
{
    connect(this, &QPushButton::clicked, this, [this] {
        if (OnClick)
            runHandler([this] { OnClick(this); });
    });
}

void TBitBtn::setFontColor(TColor color)
{
    QPalette p = palette();
    p.setColor(QPalette::ButtonText, toQColor(color));
    setPalette(p);
}

void TBitBtn::setFontHeight(int cellHeight)
{
    setFont(fixedCellFont(cellHeight));
}

void TBitBtn::initStyleOption(QStyleOptionButton *option) const
{
    QPushButton::initStyleOption(option);
    drawAsEnabled(this, *option);
    // The pointer still passes over a closed panel, but a button that cannot be clicked never lights up.
    if (!isEnabled())
        option->state &= ~QStyle::State_MouseOver;
}

void TBitBtn::keyPressEvent(QKeyEvent *event)
{
    // The keypad's keys are digits to the game. With NumLock off they report arrows, which a
    // focused button would take to move the focus, so they go up to the window as digits do.
    if (typedCharacter(event).isDigit()) {
        event->ignore();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void arrangeAligned(QWidget *container)
{
    std::vector<TPanel *> tops;
    std::vector<TPanel *> rights;
    for (QObject *child : container->children()) {
        auto *panel = qobject_cast<TPanel *>(child);
        if (!panel || panel->isHidden())
            continue;
        if (panel->Align() == alTop)
            tops.push_back(panel);
        else if (panel->Align() == alRight)
            rights.push_back(panel);
    }
    // Top panels keep their order from top to bottom; right panels from right to left.
    std::stable_sort(tops.begin(), tops.end(), [](auto *a, auto *b) { return a->y() < b->y(); });
    std::stable_sort(rights.begin(), rights.end(), [](auto *a, auto *b) { return a->x() > b->x(); });

    QRect free = innerArea(container);
    for (TPanel *panel : tops) {
        panel->setGeometry(free.left(), free.top(), free.width(), panel->height());
        arrangeAligned(panel);
        free.setTop(free.top() + panel->height());
    }
    for (TPanel *panel : rights) {
        panel->setGeometry(free.right() + 1 - panel->width(), free.top(), panel->width(), free.height());
        arrangeAligned(panel);
        free.setRight(free.right() - panel->width());
    }
}
