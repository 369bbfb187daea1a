#include "document/StartupRead.h"

#include "encoding/CodePage.h"
#include "platform/FileStamp.h"

#include <utility>

StartupRead::StartupRead(const QString& path)
    : path_(path) {
    if (path_.isEmpty())
        return;
    // The system's code page is settled here, before Qt sets the locale again on this thread.
    encodings::systemCodePage();
    thread_ = std::thread([this] { result_ = readDocument(path_, read_); });
}

StartupRead::~StartupRead() {
    wait();
}

void StartupRead::wait() {
    if (thread_.joinable())
        thread_.join();
}

std::optional<ReadDocument> StartupRead::take(const QString& path) {
    wait();
    if (std::exchange(taken_, true) || path_.isEmpty() || path != path_ || !result_)
        return std::nullopt;
    // The file as it is now must be the file that was read: else it is read again.
    platform::FileStamp now;
    if (!platform::readFileStamp(path, now) || !(now == read_.stamp))
        return std::nullopt;
    return std::move(read_);
}
