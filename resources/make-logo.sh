#!/bin/sh
# Draws the version window's logo (180 x 50 pixels, 16 colours) into logo.xpm beside this script.
# Needs Qt 6 (qt6-base-dev), g++ and pkg-config; run it again after changing the drawing.
set -e
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/logo.cpp" <<'CPP'
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    QImage image(180, 50, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 50);
    sky.setColorAt(0, QColor(0x2a, 0x5c, 0xaa));
    sky.setColorAt(1, QColor(0x0b, 0x22, 0x4a));
    p.fillRect(image.rect(), sky);
    // A crescent moon at the left.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QPainterPath moon;
    moon.addEllipse(QRectF(9, 9, 32, 32));
    QPainterPath shadow;
    shadow.addEllipse(QRectF(18, 5, 30, 30));
    p.fillPath(moon.subtracted(shadow), QColor(0xf2, 0xc9, 0x4c));
    // The word mark.
    QFont word(QStringLiteral("DejaVu Serif"));
    word.setBold(true);
    word.setItalic(true);
    word.setPixelSize(27);
    p.setFont(word);
    p.setPen(Qt::white);
    p.drawText(QRect(44, 3, 134, 34), Qt::AlignCenter, QStringLiteral("Marlune"));
    QFont small(QStringLiteral("DejaVu Sans Mono"));
    small.setPixelSize(10);
    p.setFont(small);
    p.setPen(QColor(0xf2, 0xc9, 0x4c));
    p.drawText(QRect(44, 35, 134, 13), Qt::AlignCenter, QStringLiteral("<html> editor"));
    p.end();

    // Sixteen colours: the sky's shades, the moon's gold and white text with its edges.
    QList<QRgb> colours;
    for (int i = 0; i < 8; ++i)
        colours << qRgb(0x0b + (0x2a - 0x0b) * i / 7, 0x22 + (0x5c - 0x22) * i / 7,
                        0x4a + (0xaa - 0x4a) * i / 7);
    colours << qRgb(0xf2, 0xc9, 0x4c) << qRgb(0xb0, 0x95, 0x4c) << qRgb(0x70, 0x70, 0x70)
            << qRgb(0x60, 0x80, 0xb8) << qRgb(0x98, 0xaa, 0xcc) << qRgb(0xc8, 0xd2, 0xe6)
            << qRgb(0xe8, 0xec, 0xf4) << qRgb(0xff, 0xff, 0xff);
    const QImage indexed =
        image.convertToFormat(QImage::Format_Indexed8, colours, Qt::ThresholdDither);
    return indexed.save(QString::fromLocal8Bit(argv[1]), "XPM") ? 0 : 1;
}
CPP
g++ -std=c++20 -fPIC -o "$work/logo" "$work/logo.cpp" $(pkg-config --cflags --libs Qt6Gui)
QT_QPA_PLATFORM=offscreen "$work/logo" "$here/logo.xpm"
