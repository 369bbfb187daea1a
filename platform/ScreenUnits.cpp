/*
 * Converts between twips and pixels, each axis by its own logical DPI, read from the screen at
 * every call so that nothing is cached.
 */
#include "platform/ScreenUnits.h"

#include <cmath>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace platform {

namespace {

const QScreen* screenOf(const QWidget* widget) {
    // Without a widget or its screen the primary one serves; if that is null too, callers assume
    // 96 DPI.
    if (widget && widget->screen())
        return widget->screen();
    return QGuiApplication::primaryScreen();
}

double perPixel(double dpi) {
    // At 144 DPI this gives 10.
    return dpi > 0 ? 1440.0 / dpi : 15.0;
}

} // namespace

double twipsPerPixelX(const QWidget* widget) {
    const QScreen* s = screenOf(widget);
    return perPixel(s ? s->logicalDotsPerInchX() : 96.0);
}

double twipsPerPixelY(const QWidget* widget) {
    const QScreen* s = screenOf(widget);
    return perPixel(s ? s->logicalDotsPerInchY() : 96.0);
}

int twipsToPixelsX(const QWidget* widget, double twips) {
    // Rounds to the nearest pixel: at 15 twips per pixel, 22 gives 1 and 23 gives 2.
    return int(std::lround(twips / twipsPerPixelX(widget)));
}

int twipsToPixelsY(const QWidget* widget, double twips) {
    return int(std::lround(twips / twipsPerPixelY(widget)));
}

double pixelsToTwipsX(const QWidget* widget, int pixels) {
    return pixels * twipsPerPixelX(widget);
}

double pixelsToTwipsY(const QWidget* widget, int pixels) {
    return pixels * twipsPerPixelY(widget);
}

} // namespace platform
