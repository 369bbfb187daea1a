#pragma once

class QWidget;

namespace platform {

// Twips: 1440 to the inch. Twips per pixel follow the screen's logical DPI, per
// axis (15 at 96 DPI).
double twipsPerPixelX(const QWidget* widget);
double twipsPerPixelY(const QWidget* widget);

int twipsToPixelsX(const QWidget* widget, double twips);
int twipsToPixelsY(const QWidget* widget, double twips);
double pixelsToTwipsX(const QWidget* widget, int pixels);
double pixelsToTwipsY(const QWidget* widget, int pixels);

} // namespace platform
