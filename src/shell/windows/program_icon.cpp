/*
 * Paints the program's icon and sets its identity on the desktop. drawnIcon scales a 128-unit grid
 * to the pixel size asked for, then fills a gradient rounded square, draws a white note and
 * strokes two light-blue arcs. programIcon uses that drawing at eight sizes only when the theme
 * lacks an icon named after the desktop entry.
 */
#include "shell/windows/program_icon.h"

#include "shell/core/desktop_entry.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace sonbrook {

namespace {

// data/example.kestrune.Sonbrook.svg on its 128-unit grid: a note turning into sound waves.
QPixmap drawnIcon(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // After this scale every coordinate below is in grid units; at 32 pixels one unit is 0.25
    // pixel.
    p.scale(size / 128.0, size / 128.0);
    QLinearGradient ground(0, 8, 0, 120);
    ground.setColorAt(0, QColor(0x2f, 0x6f, 0xb3));
    ground.setColorAt(1, QColor(0x1c, 0x3f, 0x6e));
    p.setPen(Qt::NoPen);
    p.setBrush(ground);
    p.drawRoundedRect(QRectF(8, 8, 112, 112), 22, 22);

    p.setBrush(Qt::white);
    // Save and restore limit the rotation to the note head, so the stem and flag stay upright.
    p.save();
    p.translate(42, 88);
    p.rotate(-20);
    p.drawEllipse(QPointF(0, 0), 14, 10.5);
    p.restore();
    p.drawRect(QRectF(51, 30, 6, 58));
    QPainterPath flag(QPointF(51, 30));
    flag.cubicTo(64, 32, 72, 40, 72, 54);
    flag.cubicTo(68, 46, 61, 43, 57, 43);
    flag.closeSubpath();
    p.drawPath(flag);

    // The waves are stroked and not filled, with a 6-unit pen and round caps.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x9f, 0xd4, 0xff), 6, Qt::SolidLine, Qt::RoundCap));
    QPainterPath waves(QPointF(80, 52));
    waves.quadTo(88, 64, 80, 76);
    waves.moveTo(92, 42);
    waves.quadTo(106, 64, 92, 86);
    p.drawPath(waves);
    return pixmap;
}

} // namespace

QIcon programIcon()
{
    QIcon drawn;
    // Each size is painted at its own resolution, and QIcon picks the closest one.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        drawn.addPixmap(drawnIcon(size));
    return QIcon::fromTheme(desktopEntryName(), drawn);
}

void useDesktopIdentity()
{
    // The application's name is the class of its windows (WM_CLASS); the name shown stays "Sonbrook".
    QApplication::setApplicationName(desktopEntryName());
    QApplication::setApplicationDisplayName(QStringLiteral("Sonbrook"));
    QGuiApplication::setDesktopFileName(desktopEntryName());
    QApplication::setWindowIcon(programIcon());
}

} // namespace sonbrook
