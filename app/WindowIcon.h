#pragma once

#include <QIcon>
#include <QImage>
#include <thread>
#include <vector>

// The program's icon, at every size it comes in, decoded from its pictures on a thread of its
// own while the window is being made.
class WindowIconImages {
public:
    WindowIconImages();
    ~WindowIconImages(); // waits for the thread
    WindowIconImages(const WindowIconImages&) = delete;
    WindowIconImages& operator=(const WindowIconImages&) = delete;

    // The icon of every picture decoded; waits for the thread.
    QIcon icon();

private:
    std::vector<QImage> images_;
    std::thread thread_;
};
