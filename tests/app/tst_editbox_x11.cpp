// The edit box and the X11 primary selection through the window's clipboard service, on a
// real X server of the test's own: selecting offers the text there, the middle button pastes
// it where it is pressed.
#include "app/BoxClipboard.h"
#include "editbox/EditBox.h"
#include "platform/Clipboard.h"
#include "support/PrivateEnvironment.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QtTest>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <X11/Xlib.h>

using editbox::EditBox;

namespace {

// The width of the test's own screen, of its own: servers started at the same time elsewhere
// on the machine can end up on the display number ours tells.
const int kWidth = 800 + getpid() % 100;

// An Xvfb of our own, on a display number it picks itself; 0 when none could start.
pid_t startXvfb(QByteArray& display) {
    int fds[2];
    if (pipe(fds) != 0)
        return 0;
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM); // the server ends with the test, even a crashed one
        close(fds[0]);
        // Its notes on display numbers in use; and the test's output, which the test runner
        // reads to its end, is not held open by a server that outlives the test.
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) {
            dup2(quiet, 1);
            dup2(quiet, 2);
        }
        const QByteArray fd = QByteArray::number(fds[1]);
        const QByteArray screen = QByteArray::number(kWidth) + "x600x24";
        // -noreset: the look at whether it answers is its first client; a server that reset
        // when that client left would turn the next one away while it does.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.constData(), "-screen", "0", screen.constData(),
               "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    char buf[32] = {};
    ssize_t n = 0;
    if (pid > 0)
        n = read(fds[0], buf, sizeof buf - 1);
    close(fds[0]);
    if (pid <= 0 || n <= 0) {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        return 0;
    }
    display = ":" + QByteArray(buf, int(n)).trimmed();
    return pid;
}

QPoint pointOf(const EditBox& box, int position) {
    const QRect r = box.characterRect(position);
    return QPoint(r.left() + 1, r.center().y());
}

} // namespace

class TestEditBoxX11 : public QObject {
    Q_OBJECT
private slots:
    void init();
    void mouseSelectionIsOffered();
    void keyboardSelectionIsOffered();
    void middleButtonPastesWhereItIsPressed();
    void clipboardSaysWhetherItHoldsText_data();
    void clipboardSaysWhetherItHoldsText();

private:
    platform::QtClipboard service_;
    BoxClipboard clipboard_{service_};
    std::unique_ptr<EditBox> box_;
};

void TestEditBoxX11::init() {
    box_ = std::make_unique<EditBox>();
    box_->setClipboard(&clipboard_);
    box_->resize(400, 200);
    box_->show();
    QVERIFY2(QTest::qWaitForWindowExposed(box_.get(), 60000),
             "the X server did not show the window within a minute");
    box_->setText(QStringLiteral("hello world\r\nsecond"));
}

void TestEditBoxX11::mouseSelectionIsOffered() {
    QVERIFY(QGuiApplication::clipboard()->supportsSelection());
    QWidget* vp = box_->viewport();
    QTest::mousePress(vp, Qt::LeftButton, {}, pointOf(*box_, 6));
    QTest::mouseMove(vp, pointOf(*box_, 15));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, pointOf(*box_, 15));
    QCOMPARE(box_->selText(), QStringLiteral("world\r\nse"));
    QCOMPARE(QGuiApplication::clipboard()->text(QClipboard::Selection),
             QStringLiteral("world\nse"));
}

void TestEditBoxX11::keyboardSelectionIsOffered() {
    box_->setSelStart(0);
    QTest::keyClick(box_.get(), Qt::Key_Right, Qt::ShiftModifier | Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(QClipboard::Selection), QStringLiteral("hello "));
}

void TestEditBoxX11::middleButtonPastesWhereItIsPressed() {
    QGuiApplication::clipboard()->setText(QStringLiteral("A\nB"), QClipboard::Selection);
    box_->setSelStart(0);
    QSignalSpy down(box_.get(), &EditBox::mouseDown);
    QTest::mouseClick(box_->viewport(), Qt::MiddleButton, {}, pointOf(*box_, 5));
    QCOMPARE(down.count(), 1);
    QCOMPARE(down.at(0).at(0).toInt(), 4);
    QCOMPARE(box_->text(), QStringLiteral("helloA\r\nB world\r\nsecond"));
    QCOMPARE(box_->selStart(), 9);
    box_->undoOnce();
    QCOMPARE(box_->text(), QStringLiteral("hello world\r\nsecond"));
}

// What enables the paste items, asked of the real clipboard (another program's text is asked
// the same way, and is pasted in e2e_paste).
void TestEditBoxX11::clipboardSaysWhetherItHoldsText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("cleared");
    QTest::addColumn<bool>("holds");
    QTest::newRow("text") << QStringLiteral("a\r\nb") << false << true;
    QTest::newRow("empty text") << QString() << false << false;
    QTest::newRow("cleared") << QStringLiteral("a") << true << false;
}

void TestEditBoxX11::clipboardSaysWhetherItHoldsText() {
    QFETCH(QString, text);
    QFETCH(bool, cleared);
    QFETCH(bool, holds);
    service_.setText(text);
    if (cleared)
        service_.clear();
    QCOMPARE(service_.hasText(), holds);
    QCOMPARE(service_.hasText(), !service_.text().isEmpty());
}

// Whether our server answers on the display (within a minute: the machine may be busy):
// several servers started at once can race for a display number, and the loser may report one
// it then gives up, ending.
bool answers(const QByteArray& display, pid_t server) {
    for (int i = 0; i < 600; ++i) {
        if (Display* d = XOpenDisplay(display.constData())) {
            const bool ours = DisplayWidth(d, DefaultScreen(d)) == kWidth;
            XCloseDisplay(d);
            if (ours)
                return true;
        }
        if (waitpid(server, nullptr, WNOHANG) == server)
            return false;
        usleep(100'000);
    }
    return false;
}

int main(int argc, char* argv[]) {
    // No session bus among the rest: the test needs none, and the bus library leaks at exit.
    const testsupport::PrivateEnvironment environment;
    QByteArray display;
    pid_t xvfb = 0;
    for (int attempt = 0; attempt < 5 && !xvfb; ++attempt) {
        xvfb = startXvfb(display);
        if (xvfb && !answers(display, xvfb)) {
            kill(xvfb, SIGTERM);
            waitpid(xvfb, nullptr, 0);
            xvfb = 0;
        }
    }
    if (!xvfb) {
        std::printf("SKIP: no Xvfb to run on\n");
        return 0;
    }
    qputenv("DISPLAY", display);
    qputenv("QT_QPA_PLATFORM", "xcb");
    int rc = 0;
    {
        QApplication app(argc, argv);
        TestEditBoxX11 test;
        rc = QTest::qExec(&test, argc, argv);
    }
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
    return rc;
}

#include "tst_editbox_x11.moc"
