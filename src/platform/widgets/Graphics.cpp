// SPDX-License-Identifier: MIT
#include "platform/widgets/Graphics.h"

#include "platform/input/Handlers.h"

#include <QAccessible>
#include <QMouseEvent>
#include <QPainter>

#include <vector>

namespace {

// A 1-pixel outline on columns l..r-1 and rows t..b-1, the way GDI covers a rectangle.
QRectF outlineRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    return QRectF(x1 + 0.5, y1 + 0.5, x2 - x1 - 1, y2 - y1 - 1);
}

QRect coverRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int penWidth)
{
    const int margin = penWidth;
    return QRect(QPoint(x1, y1), QPoint(x2, y2)).normalized().adjusted(-margin, -margin, margin, margin);
}

} // namespace

TCanvas::TCanvas(QImage &bitmap, std::function<void(const QRect &)> changed)
    : m_bitmap(bitmap), m_changed(std::move(changed))
{
}

void TCanvas::paint(const QRect &bounds, const std::function<void(QPainter &)> &draw)
{
    if (m_bitmap.isNull())
        return;
    {
        QPainter painter(&m_bitmap);
        painter.setRenderHint(QPainter::Antialiasing, false);
        draw(painter);
    }
    if (m_changed)
        m_changed(bounds);
}

void TCanvas::FillRect(const TRect &rect)
{
    const QRect area(rect.Left, rect.Top, rect.Right - rect.Left, rect.Bottom - rect.Top);
    paint(area, [&](QPainter &p) { p.fillRect(area, toQColor(Brush.Color)); });
}

void TCanvas::Rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    paint(coverRect(x1, y1, x2, y2, Pen.Width), [&](QPainter &p) {
        p.setPen(QPen(toQColor(Pen.Color), Pen.Width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.setBrush(toQColor(Brush.Color));
        p.drawRect(outlineRect(x1, y1, x2, y2));
    });
}

void TCanvas::Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    paint(coverRect(x1, y1, x2, y2, Pen.Width), [&](QPainter &p) {
        p.setPen(QPen(toQColor(Pen.Color), Pen.Width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.setBrush(toQColor(Brush.Color));
        p.drawEllipse(outlineRect(x1, y1, x2, y2));
    });
}

void TCanvas::Polygon(std::initializer_list<TPoint> points)
{
    if (points.size() < 2)
        return;
    std::vector<QPoint> vertices;
    QRect bounds;
    for (const TPoint &pt : points) {
        vertices.emplace_back(pt.X, pt.Y);
        bounds |= QRect(pt.X, pt.Y, 1, 1);
    }
    bounds.adjust(-Pen.Width, -Pen.Width, Pen.Width, Pen.Width);
    paint(bounds, [&](QPainter &p) {
        p.setPen(QPen(toQColor(Pen.Color), Pen.Width, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));
        if (vertices.size() == 2) {
            p.drawLine(vertices[0], vertices[1]);
        } else {
            p.setBrush(toQColor(Brush.Color));
            p.drawPolygon(vertices.data(), int(vertices.size()));
        }
    });
}

TImage::TImage(QWidget *parent)
    : QWidget(parent), m_canvas(m_bitmap, [this](const QRect &area) { update(area); })
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TImage::setBitmapSize(int width, int height)
{
    QImage resized(width, height, QImage::Format_RGB32);
    resized.fill(Qt::white);
    if (!m_bitmap.isNull()) {
        QPainter p(&resized);
        p.drawImage(0, 0, m_bitmap);
    }
    m_bitmap.swap(resized);
    update();
}

void TImage::ItemsChanged()
{
    if (!QAccessible::isActive() || !AccessibleItems)
        return;
    QAccessibleInterface *image = QAccessible::queryAccessibleInterface(this);
    for (int i = 0; image && i < image->childCount(); ++i) {
        QAccessibleEvent event(image->child(i), QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

TRect TImage::BoundsRect() const
{
    return TRect{x(), y(), x() + width(), y() + height()};
}

void TImage::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.drawImage(event->rect(), m_bitmap, event->rect());
}

void TImage::mousePressEvent(QMouseEvent *event)
{
    // Any button acts on the press; a double click's second press comes here too.
    if (!OnMouseDown)
        return;
    TMouseButton button = mbLeft;
    if (event->button() == Qt::RightButton)
        button = mbRight;
    else if (event->button() == Qt::MiddleButton)
        button = mbMiddle;
    const QPoint at = event->position().toPoint();
    runHandler([&] { OnMouseDown(this, button, event->modifiers(), at.x(), at.y()); });
}
