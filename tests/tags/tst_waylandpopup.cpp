// The tag popup on a Wayland session: a popup surface of the main window, placed at the caret,
// that keeps the keys typed into the editor and stays open when the user clicks into the editor.
// The program runs on Qt's wayland platform against a headless weston of its own; without weston
// or the platform plugin every case is skipped.
#include "editbox/EditBox.h"
#include "platform/ScreenUnits.h"
#include "support/MainWindowFixture.h"
#include "support/PrivateEnvironment.h"
#include "tags/Form2.h"
#include "tags/TagPlacement.h"

#include <csignal>
#include <cstdlib>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <QWindow>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// How long the compositor may take to show a window: long enough for a busy machine.
constexpr int kWait = 60000;
constexpr const char* kNotShown = "weston did not show the window within a minute";

const QByteArray kTags = "<div>\r\n<a href=\"\">\r\n<B>\r\n</div>\r\n<body>\r\n<br>\r\n";

// A headless weston for the length of the test program, with its socket in the private runtime
// folder.
class Weston {
public:
    Weston() {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("weston"));
        if (program.isEmpty() || !environment_.isValid())
            return;
        const QDir runtime(environment_.runtimeDir());
        const QByteArray exe = QFile::encodeName(program);
        const QByteArray log = QFile::encodeName(runtime.filePath(QStringLiteral("weston.log")));
        std::vector<QByteArray> args{exe,
                                     "--backend=headless-backend.so",
                                     "--socket=" + QByteArray(kSocket),
                                     "--width=1024",
                                     "--height=768",
                                     "--no-config",
                                     "--log=" + log};
        std::vector<char*> argv;
        for (QByteArray& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM); // weston ends with the test, even a crashed one
            execv(exe.constData(), argv.data());
            _exit(127);
        }
        if (pid_ < 0)
            return;
        // The socket appears once weston listens; give it a minute on a busy machine, unless
        // weston ends first.
        const QString socket = runtime.filePath(QString::fromLatin1(kSocket));
        for (int i = 0; i < 1200 && !QFileInfo::exists(socket); ++i) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ready_ = QFileInfo::exists(socket);
    }
    ~Weston() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    Weston(const Weston&) = delete;
    Weston& operator=(const Weston&) = delete;

    // Points Qt at this weston when it runs; the offscreen platform stands in otherwise.
    void choosePlatform() const {
        if (ready_) {
            qputenv("WAYLAND_DISPLAY", kSocket);
            qputenv("QT_QPA_PLATFORM", "wayland;offscreen");
            // Qt 6.4's Wayland text input crashes on a seat without a keyboard, as weston's
            // headless one is; the test types no input-method text.
            qputenv("QT_IM_MODULE", "none");
        } else {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
    }

private:
    static constexpr const char* kSocket = "marlune-test";
    testsupport::PrivateEnvironment environment_; // XDG_RUNTIME_DIR holds the socket

    pid_t pid_ = -1;
    bool ready_ = false;
};

struct PopupFixture : MainWindowFixture {
    // A shown main window with `lines` lines of text and the caret at the start of line `line`.
    Form1& start(int lines, int line) {
        writeFile(QStringLiteral("HTML_Tag.txt"), kTags);
        Form1& main = MainWindowFixture::start();
        QStringList text;
        for (int i = 0; i < lines; ++i)
            text << QStringLiteral("line %1").arg(i);
        main.Text1->setText(text.join(QStringLiteral("\r\n")));
        main.resize(640, 600);
        main.show();
        if (!QTest::qWaitForWindowExposed(&main, kWait))
            qFatal("%s", kNotShown);
        moveCaret(line);
        return main;
    }
    void moveCaret(int line) const {
        int pos = 0;
        const QString text = form->Text1->text();
        for (int i = 0; i < line; ++i)
            pos = int(text.indexOf(QStringLiteral("\r\n"), pos)) + 2;
        form->Text1->setSelStart(pos);
    }
    // The caret's top-left corner in the editor's viewport, before "<" is typed.
    QPoint caret() const { return form->Text1->cursorRect().topLeft(); }
    // Where the popup must open for `caret`, the popup's own height counted.
    QPoint expectedPlace(const Form2& popup, QPoint caret) const {
        const editbox::EditBox* box = form->Text1;
        const QPoint origin = box->mapToGlobal(QPoint(0, 0)); // the outer corner, frame included
        PlacementInput in;
        in.twipsPerPixelX = platform::twipsPerPixelX(box);
        in.twipsPerPixelY = platform::twipsPerPixelY(box);
        in.boxLeft = origin.x();
        in.boxTop = origin.y();
        in.caretX = caret.x();
        in.caretY = caret.y();
        in.popupHeight = platform::pixelsToTwipsY(&popup, popup.height());
        in.fontHeight = form->formFontHeight();
        const PopupPlace place = placeTagPopup(in);
        return {platform::twipsToPixelsX(&popup, place.left),
                platform::twipsToPixelsY(&popup, place.top)};
    }
    Form2& typeLessThan() const {
        QTest::keyClick(form->Text1, '<');
        Form2* popup = form->loadedTagPopup();
        if (!popup)
            qFatal("no tag popup after \"<\"");
        return *popup;
    }
    // A click into the editor's text at the start of line `line`, as the user moves the caret.
    // Clicks the start of a line; its row is where the box lays it out, which depends on the
    // faces the locale's fonts bring in.
    void clickLine(int line) const {
        const QString text = form->Text1->text();
        int position = 0;
        for (int i = 0; i < line; ++i)
            position = int(text.indexOf(QStringLiteral("\r\n"), position)) + 2;
        const QRect row = form->Text1->characterRect(position);
        QTest::mouseClick(form->Text1->viewport(), Qt::LeftButton, {}, QPoint(2, row.center().y()));
    }
};

// Counts the times a widget is shown.
class ShowCounter : public QObject {
public:
    int shown = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show)
            ++shown;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

class TestWaylandPopup : public QObject {
    Q_OBJECT
private slots:
    void init();
    void isPopupSurfaceOfMainWindow();
    void placedAtCaret_data();
    void placedAtCaret();
    void keepsKeysAndStaysOpenOnClick();
    void clickOnPopupTakesKeysBack();
    void reopeningMovesIt();
    void drawsItsCaptionAndCloseBox();
};

void TestWaylandPopup::init() {
    if (QGuiApplication::platformName() != QLatin1String("wayland"))
        QSKIP("needs weston and Qt's wayland platform plugin");
}

void TestWaylandPopup::isPopupSurfaceOfMainWindow() {
    PopupFixture fx;
    Form1& form = fx.start(3, 1);
    Form2& popup = fx.typeLessThan();
    QVERIFY2(QTest::qWaitForWindowExposed(&popup, kWait), kNotShown);
    // A tool-tip window with a transient parent becomes an xdg_popup without a grab.
    QCOMPARE(popup.windowType(), Qt::ToolTip);
    QVERIFY(popup.windowHandle());
    QCOMPARE(popup.windowHandle()->transientParent(), form.windowHandle());
    QCOMPARE(popup.frameGeometry(), popup.geometry()); // no frame of its own
    QCOMPARE(popup.windowTitle(), QStringLiteral("Tag List"));
}

// The compositor frames a popup surface not at all: the popup draws its caption and a close box
// above the list, and the close box unloads it as the window manager's does, the typed text kept.
void TestWaylandPopup::drawsItsCaptionAndCloseBox() {
    PopupFixture fx;
    Form1& form = fx.start(3, 1);
    QPointer<Form2> popup = &fx.typeLessThan();
    QVERIFY(QTest::qWaitForWindowExposed(popup));
    auto* const caption = popup->findChild<QWidget*>(QStringLiteral("caption"));
    QVERIFY(caption);
    QVERIFY(caption->isVisible());
    QCOMPARE(caption->geometry().top(), 0);
    QVERIFY(popup->List1->geometry().top() >= caption->geometry().bottom());
    const QList<QLabel*> labels = caption->findChildren<QLabel*>();
    QCOMPARE(labels.size(), 1);
    QCOMPARE(labels.first()->text(), QStringLiteral("Tag List"));
    auto* const closeBox = caption->findChild<QToolButton*>(QStringLiteral("closeBox"));
    QVERIFY(closeBox);
    QTest::mouseClick(closeBox, Qt::LeftButton);
    QVERIFY(!form.loadedTagPopup());
    QCOMPARE(form.CommandName, QStringLiteral("<"));
    QTRY_VERIFY(!popup);
}

void TestWaylandPopup::placedAtCaret_data() {
    QTest::addColumn<int>("line");
    QTest::addColumn<bool>("above");
    QTest::newRow("near the top: below the line") << 1 << false;
    QTest::newRow("far down: above the line") << 20 << true;
}

// The popup opens where the placement rule puts it for the caret, with the popup's own height:
// above the line its lower edge meets the caret line's upper edge.
void TestWaylandPopup::placedAtCaret() {
    QFETCH(int, line);
    QFETCH(bool, above);
    PopupFixture fx;
    Form1& form = fx.start(30, line);
    const QPoint atCaret = fx.caret();
    // The caret counted from the box's outer corner, as the placement rule counts it.
    const QPoint caret = form.Text1->mapToGlobal(atCaret);
    Form2& popup = fx.typeLessThan();
    QVERIFY2(QTest::qWaitForWindowExposed(&popup, kWait), kNotShown);
    QCOMPARE(popup.pos(), fx.expectedPlace(popup, atCaret));
    QCOMPARE(popup.windowHandle()->position(), popup.pos());
    QCOMPARE(popup.x(), caret.x());
    if (above)
        QCOMPARE(popup.geometry().bottom() + 1, caret.y());
    else
        QVERIFY(popup.y() > caret.y());
}

// The popup surface gets no keyboard: keys typed into the editor reach its list until the user
// clicks into the editor; then they are the editor's, and the popup is still open.
void TestWaylandPopup::keepsKeysAndStaysOpenOnClick() {
    PopupFixture fx;
    Form1& form = fx.start(3, 2);
    Form2& popup = fx.typeLessThan();
    QVERIFY2(QTest::qWaitForWindowExposed(&popup, kWait), kNotShown);
    QTest::keyClicks(form.Text1, QStringLiteral("bo"));
    QCOMPARE(form.CommandName, QStringLiteral("<bo"));
    QCOMPARE(popup.List1->currentItem()->text(), QStringLiteral("<body>"));
    QCOMPARE(form.Text1->text(), QStringLiteral("line 0\r\nline 1\r\n<boline 2"));

    fx.clickLine(0);
    QCoreApplication::processEvents(); // Qt would close a grabbing popup here
    QVERIFY(popup.isVisible());
    QCOMPARE(form.loadedTagPopup(), &popup);
    QTest::keyClicks(form.Text1, QStringLiteral("xy"));
    QCOMPARE(form.Text1->text(), QStringLiteral("xyline 0\r\nline 1\r\n<boline 2"));
    QCOMPARE(form.CommandName, QStringLiteral("<bo"));
    QVERIFY(popup.isVisible());
}

// A click on the popup cannot give it the keyboard; it takes the editor's keys again, as a
// click activates a top-level popup. It stays where it is.
void TestWaylandPopup::clickOnPopupTakesKeysBack() {
    PopupFixture fx;
    Form1& form = fx.start(3, 2);
    QPointer<Form2> popup = &fx.typeLessThan();
    QVERIFY2(QTest::qWaitForWindowExposed(popup, kWait), kNotShown);
    fx.clickLine(0);
    QTest::keyClick(form.Text1, 'x');
    QCOMPARE(form.Text1->text(), QStringLiteral("xline 0\r\nline 1\r\n<line 2"));
    const QPoint place = popup->pos();
    ShowCounter counter;
    popup->installEventFilter(&counter);

    const QRect item = popup->List1->visualItemRect(popup->List1->currentItem());
    QTest::mouseClick(popup->List1->viewport(), Qt::LeftButton, {}, item.center());
    QCOMPARE(counter.shown, 0); // the same surface
    QCOMPARE(popup->pos(), place);
    QTest::keyClick(form.Text1, 'b');
    QCOMPARE(form.CommandName, QStringLiteral("<b"));
    // The echo acts at the caret as it is now: "<b" over the "x" before it.
    QCOMPARE(form.Text1->text(), QStringLiteral("<bline 0\r\nline 1\r\n<line 2"));
    QTest::keyClick(form.Text1, Qt::Key_Escape);
    QVERIFY(!popup || !popup->isVisible());
    QCOMPARE(form.Text1->text(), QStringLiteral("<bline 0\r\nline 1\r\n<line 2"));
}

// "<" typed again while the popup is open moves it to the new caret, with the list kept.
void TestWaylandPopup::reopeningMovesIt() {
    PopupFixture fx;
    Form1& form = fx.start(30, 2);
    Form2& popup = fx.typeLessThan();
    QVERIFY2(QTest::qWaitForWindowExposed(&popup, kWait), kNotShown);
    const QPoint first = popup.pos();
    ShowCounter counter;
    popup.installEventFilter(&counter);
    QTest::keyClick(form.Text1, 'd');
    fx.clickLine(20);
    const QPoint atCaret = fx.caret();
    Form2& again = fx.typeLessThan();
    QCOMPARE(&again, &popup);
    QVERIFY2(QTest::qWaitForWindowExposed(&popup, kWait), kNotShown);
    QCOMPARE(popup.pos(), fx.expectedPlace(popup, atCaret));
    QVERIFY(popup.pos() != first);
    // Qt does not move a popup surface on screen: the popup is taken down and shown anew, and
    // the new surface is created at the new place.
    QCOMPARE(counter.shown, 1);
    QCOMPARE(popup.windowHandle()->position(), popup.pos());
    QCOMPARE(popup.windowHandle()->transientParent(), form.windowHandle());
    QTest::keyClick(form.Text1, 'b');
    QTest::keyClick(form.Text1, Qt::Key_Return);
    QVERIFY(!popup.isVisible());
    QVERIFY2(form.Text1->text().contains(QStringLiteral("\r\n<B>line 20\r\n")),
             qPrintable(form.Text1->text()));
}

int main(int argc, char** argv) {
    const Weston weston;
    weston.choosePlatform();
    QApplication app(argc, argv);
    TestWaylandPopup test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_waylandpopup.moc"
