#pragma once

#include <QObject>

class Form1;
class QGuiApplication;
class QSocketNotifier;

// Ends the run the way the close box does when the system asks it to end: on SIGTERM, SIGHUP
// and SIGINT, and on the session manager's logout request, the close sequence runs (settings,
// the save question, the popup). When the display connection is lost nothing can be asked:
// the settings are written and modified text is rescued to a recovery file.
class SessionEnd : public QObject {
    Q_OBJECT
public:
    // Catches the signals from now on; `form` must outlive this object. A signal that comes
    // before watch() waits for it: start-up runs to its end first, and a message it shows
    // meanwhile is closed.
    SessionEnd(QGuiApplication& app, Form1& form);
    ~SessionEnd() override;
    SessionEnd(const SessionEnd&) = delete;
    SessionEnd& operator=(const SessionEnd&) = delete;

    // True for the message Qt gives just before it ends the program over a lost display.
    static bool isLostDisplayMessage(const QString& message);

    // Acts on the ends above from now on (start-up is over), until this object goes.
    void watch();

private:
    void readSignal();
    // The close sequence; once the window is gone, the dialogs still open go too.
    void endRun();

    QGuiApplication& app_;
    Form1& form_;
    QSocketNotifier* notifier_ = nullptr;
    bool watching_ = false; // start-up is over
    bool pending_ = false;  // a signal came before start-up was over
};
