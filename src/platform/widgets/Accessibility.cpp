// SPDX-License-Identifier: MIT
#include "platform/widgets/Accessibility.h"

#include "platform/input/Handlers.h"
#include "platform/widgets/Graphics.h"
#include "platform/input/HeldInput.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QPointer>

#include <algorithm>
#include <vector>

namespace {

// Right and Bottom count as just past the edge: Left 10 and Right 30 give a width of 20, covering
// pixels 10 to 29.
QRect toQRect(const TRect &r)
{
    return QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
}

/** One item of an image: a button whose press is a mouse press at the item's centre. */
class ImageItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    // Only the position in the image's list is kept. Name and rectangle are fetched again at each
    // call, so this object describes whatever item stands at that index now.
    ImageItemAccessible(TImage *image, int index) : m_image(image), m_index(index) {}

    // Turns false when the image is destroyed, which clears the QPointer, or when its list shrinks
    // to m_index items or fewer; it turns true again if the list grows back. Code that indexes
    // items() must check this first.
    bool isValid() const override { return m_image && m_index < int(items().size()); }
    // An item has no QObject behind it, so window() and parent() have to go through the image.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_image ? m_image->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_image); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name && isValid() ? items()[m_index].Name : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QAccessible::Role role() const override { return QAccessible::Button; }

    QRect rect() const override
    {
        if (!isValid())
            return QRect();
        // Item rectangles are in the image's own coordinates, while Qt expects screen ones.
        // Mapping the corner is enough, as the size stays the same.
        const QRect area = toQRect(items()[m_index].Rect);
        return QRect(m_image->mapToGlobal(area.topLeft()), area.size());
    }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.invisible = !m_image || !m_image->isVisible();
        return s;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast matters: with two base classes, the action interface lies at another address
        // than the first base, and a void pointer cannot be adjusted later.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

    void doAction(const QString &actionName) override
    {
        if (actionName != pressAction() || !isValid())
            return;
        // Stays in image coordinates, unlike rect(), because OnMouseDown is given those. An item
        // from (10, 20) to (30, 40) is pressed at (19, 29).
        const QPoint at = toQRect(items()[m_index].Rect).center();
        // The reader's request comes from the bus, which a pause serves: hold it as a click is held.
        deliverInput([image = m_image, at] {
            // The press may run after the image is gone, so the lambda holds its own QPointer and
            // tests it again. It does not capture this, so the item's interface may be deleted
            // meanwhile.
            if (image && image->OnMouseDown)
                runHandler([&] { image->OnMouseDown(image, mbLeft, {}, at.x(), at.y()); });
        });
    }

private:
    std::vector<TImageItem> items() const
    {
        return m_image && m_image->AccessibleItems ? m_image->AccessibleItems() : std::vector<TImageItem>();
    }

    QPointer<TImage> m_image;
    int m_index;
};

/** An image, and a group of buttons when it has items; each is made when a reader first asks for it. */
class ImageAccessible : public QAccessibleWidget
{
public:
    explicit ImageAccessible(TImage *image) : QAccessibleWidget(image, QAccessible::Graphic) {}

    QAccessible::Role role() const override { return childCount() > 0 ? QAccessible::Grouping : QAccessible::Graphic; }

    ~ImageAccessible() override
    {
        // Registered interfaces belong to Qt's cache; deleting by id removes each item from there
        // and frees it.
        for (QAccessible::Id id : m_itemIds)
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override
    {
        return image()->AccessibleItems ? int(image()->AccessibleItems().size()) : 0;
    }

    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        // Fills the list from the front so that slot i holds item i: asking first for child 2
        // makes 0, 1 and 2. Slots stay when the image's list shrinks and serve again if it grows.
        while (int(m_itemIds.size()) <= index) {
            auto *item = new ImageItemAccessible(image(), int(m_itemIds.size()));
            m_itemIds.push_back(QAccessible::registerAccessibleInterface(item));
        }
        return QAccessible::accessibleInterface(m_itemIds[index]);
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        for (int i = 0; i < int(m_itemIds.size()); ++i) {
            if (QAccessible::accessibleInterface(m_itemIds[i]) == child)
                return i;
        }
        return -1;
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        // Where items overlap, the lowest index wins. x and y are screen coordinates, as rect()
        // gives.
        for (int i = 0; i < childCount(); ++i) {
            if (child(i)->rect().contains(x, y))
                return child(i);
        }
        return nullptr;
    }

private:
    TImage *image() const { return static_cast<TImage *>(widget()); }

    // Mutable because the const child() makes items on demand.
    mutable std::vector<QAccessible::Id> m_itemIds;
};

/** A panel whose controls are read in the order they show, not the order they were made in. */
class PanelAccessible : public QAccessibleWidget
{
public:
    explicit PanelAccessible(QWidget *panel) : QAccessibleWidget(panel, QAccessible::Pane) {}

    QAccessibleInterface *child(int index) const override
    {
        // Sorted anew at each call, since controls can move; indexOfChild() uses the same order,
        // so the two agree.
        const std::vector<QAccessibleInterface *> children = inReadingOrder();
        return index >= 0 && index < int(children.size()) ? children[index] : nullptr;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const std::vector<QAccessibleInterface *> children = inReadingOrder();
        const auto found = std::find(children.begin(), children.end(), child);
        return found == children.end() ? -1 : int(found - children.begin());
    }

private:
    std::vector<QAccessibleInterface *> inReadingOrder() const
    {
        std::vector<QAccessibleInterface *> children;
        // The calls name the base class on purpose: a plain child(i) would reach the override
        // above, which calls this method, without end.
        for (int i = 0; i < QAccessibleWidget::childCount(); ++i)
            children.push_back(QAccessibleWidget::child(i));
        // Tops of 10, 10 and 4 with lefts of 80, 5 and 50 are read as 4, then 10 at left 5, then
        // 10 at left 80. Controls at the same corner keep the base class's order.
        std::stable_sort(children.begin(), children.end(), [](QAccessibleInterface *a, QAccessibleInterface *b) {
            const QRect ra = a->rect();
            const QRect rb = b->rect();
            return ra.top() != rb.top() ? ra.top() < rb.top() : ra.left() < rb.left();
        });
        return children;
    }
};

/** A label, named by its caption; the label itself reports each caption that shows. */
class LabelAccessible : public QAccessibleWidget
{
public:
    explicit LabelAccessible(QLabel *label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override
    {
        // The base class would answer with the accessible name, which TLabel's constructor sets to
        // a fixed text.
        return t == QAccessible::Name ? static_cast<QLabel *>(widget())->text() : QAccessibleWidget::text(t);
    }
};

QAccessibleInterface *accessibleControl(const QString &className, QObject *object)
{
    // Qt asks as early as a control's construction, before the game has given the image its items.
    if (className == QLatin1String("TImage"))
        return new ImageAccessible(static_cast<TImage *>(object));
    // A window is read as a frame with its title, not as a nameless filler.
    if (className == QLatin1String("TForm"))
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Window);
    if (className == QLatin1String("TLabel"))
        return new LabelAccessible(static_cast<QLabel *>(object));
    if (className == QLatin1String("TPanel"))
        return new PanelAccessible(static_cast<QWidget *>(object));
    // Null means no match here; Qt then goes on to other factories and to the names of the
    // object's base classes.
    return nullptr;
}

} // namespace

void installAccessibleControls()
{
    // A static's initialiser runs once, so later calls install nothing more.
    static const bool installed = [] {
        QAccessible::installFactory(accessibleControl);
        return true;
    }();
    Q_UNUSED(installed);
}
