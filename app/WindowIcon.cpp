#include "app/WindowIcon.h"

#include <QPixmap>

WindowIconImages::WindowIconImages() {
    thread_ = std::thread([this] {
        for (const int size : {16, 32, 48, 64, 128, 256}) {
            // Named as PNG, so that no image plug-in is asked what the picture is.
            QImage image(QStringLiteral(":/icons/marlune-%1.png").arg(size), "PNG");
            if (!image.isNull())
                images_.push_back(std::move(image));
        }
    });
}

WindowIconImages::~WindowIconImages() {
    if (thread_.joinable())
        thread_.join();
}

QIcon WindowIconImages::icon() {
    if (thread_.joinable())
        thread_.join();
    QIcon icon;
    for (const QImage& image : images_)
        icon.addPixmap(QPixmap::fromImage(image));
    return icon;
}
