// SPDX-License-Identifier: MIT
#pragma once

#include "platform/display/Colors.h"
#include "platform/base/Geometry.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

struct TPen
{
    TColor Color = clBlack;
    int Width = 1;
};

struct TBrush
{
    TColor Color = clWhite;
};

/** Draws on a bitmap with GDI's pixel coverage: no antialiasing, outlines inside the rectangle. */
class TCanvas
{
public:
    TCanvas(QImage &bitmap, std::function<void(const QRect &)> changed);

    TPen Pen;
    TBrush Brush;

    void FillRect(const TRect &rect);
    void Rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    /** Two points draw a stroke in the pen; more draw a filled polygon. */
    void Polygon(std::initializer_list<TPoint> points);

private:
    void paint(const QRect &bounds, const std::function<void(class QPainter &)> &draw);

    QImage &m_bitmap;
    std::function<void(const QRect &)> m_changed;
};

enum TMouseButton { mbLeft, mbRight, mbMiddle };

/** An area of an image that a screen reader sees as a button of its own. */
struct TImageItem
{
    QString Name;
    TRect Rect;
};
using TShiftState = Qt::KeyboardModifiers;

/** An image control showing a bitmap of its own, drawn through its Canvas. */
class TImage : public QWidget
{
    Q_OBJECT

public:
    explicit TImage(QWidget *parent = nullptr);

    std::function<void(QObject *Sender, TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y)> OnMouseDown;

    /** The image's items for a screen reader, asked for only when one is listening; pressing
     *  an item is a mouse press at its centre. */
    std::function<std::vector<TImageItem>()> AccessibleItems;
    /** Tells a listening screen reader that the items' names have changed. */
    void ItemsChanged();

    /** Gives the bitmap a new size; new pixels are white. */
    void setBitmapSize(int width, int height);
    const QImage &bitmap() const { return m_bitmap; }
    TCanvas &Canvas() { return m_canvas; }
    int ClientWidth() const { return width(); }
    TRect BoundsRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QImage m_bitmap;
    TCanvas m_canvas;
};
