#include "app/SessionEnd.h"

#include "app/Form1.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>
#include <unistd.h>

namespace {

constexpr std::array kEndSignals{SIGTERM, SIGHUP, SIGINT};

// The self-pipe: the signal handler only writes the signal's number into it, which is safe
// in a handler; the event loop reads it and closes the window.
int signalPipe[2] = {-1, -1};

extern "C" void noteSignal(int signal) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

// The window whose text a lost display connection rescues, and the handler that was there.
Form1* rescued = nullptr;
QtMessageHandler previousHandler = nullptr;

void watchMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    static bool rescuing = false;
    if (type == QtWarningMsg && rescued && !rescuing && SessionEnd::isLostDisplayMessage(message)) {
        // Qt ends the program right after this message; nothing can be shown any more.
        rescuing = true;
        rescued->rescueWithoutAsking();
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

SessionEnd::SessionEnd(QGuiApplication& app, Form1& form)
    : app_(app)
    , form_(form) {
    if (signalPipe[0] < 0 && ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        signalPipe[0] = signalPipe[1] = -1;
    if (signalPipe[0] < 0)
        return;
    struct sigaction action {};
    action.sa_handler = &noteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kEndSignals)
        sigaction(signal, &action, nullptr);
    // Read from the start: a signal while start-up shows a message must end that message.
    notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SessionEnd::readSignal);
}

void SessionEnd::watch() {
    watching_ = true;
    // A signal during start-up ended the message it showed; the close comes now, once the
    // event loop runs (a close before it would leave the loop waiting with no window).
    if (pending_)
        QTimer::singleShot(0, this, &SessionEnd::endRun);

    connect(&app_, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
        if (manager.allowsInteraction()) {
            form_.close(); // the close sequence, save question included
            manager.release();
        } else {
            form_.rescueWithoutAsking();
        }
    });

    rescued = &form_;
    previousHandler = qInstallMessageHandler(&watchMessages);
}

SessionEnd::~SessionEnd() {
    if (rescued) {
        qInstallMessageHandler(previousHandler);
        rescued = nullptr;
    }
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signal : kEndSignals)
        sigaction(signal, &action, nullptr);
}

bool SessionEnd::isLostDisplayMessage(const QString& message) {
    return message.startsWith(u"The X11 connection broke") ||
           message.startsWith(u"The Wayland connection broke") ||
           message.startsWith(u"The Wayland connection experienced a fatal error");
}

void SessionEnd::readSignal() {
    unsigned char bytes[16];
    while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
    }
    if (!watching_) {
        // Start-up is still running, held by a message it shows (a page that could not be
        // read): the message goes, start-up ends, and the close follows.
        pending_ = true;
        if (QWidget* const modal = QApplication::activeModalWidget())
            modal->close();
        return;
    }
    endRun();
}

void SessionEnd::endRun() {
    pending_ = false;
    // As the close box, but a failure to write the settings goes to the error output: a cancelled
    // save keeps the window, and the next signal asks again.
    form_.closeAtSystemRequest();
    if (form_.isVisible())
        return;
    // The window has closed, but a window running modally over it (the version window) would
    // keep the program until its OK: it ends too.
    for (QWidget* const window : QApplication::topLevelWidgets())
        if (auto* const dialog = qobject_cast<QDialog*>(window); dialog && dialog->isVisible())
            dialog->done(QDialog::Rejected);
}
