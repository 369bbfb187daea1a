// The real message box: exact texts, the answers, and a Yes/No question that Escape and the
// close box cannot answer.
#include "platform/MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QtTest>

using namespace platform::mb;

namespace {

// Runs `step` on the message box once it is the active modal window; closes any box that is
// left open afterwards, so a failing test never waits.
void whileShown(QObject* context, const std::function<void(QMessageBox&)>& step) {
    // The zero timer fires only once an event loop runs, and that is the loop show() opens. So
    // this is called before show(), which then blocks until the step has answered the box.
    QTimer::singleShot(0, context, [step] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            step(*box);
    });
    // If the step found no button to click, show() would block for good; after two seconds this
    // ends the box and lets the caller's comparisons run.
    QTimer::singleShot(2000, context, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->done(0);
    });
}

// Null when the box lacks that button, so answers() checks it before clicking.
QAbstractButton* buttonOf(QMessageBox& box, QMessageBox::StandardButton which) {
    return box.button(which);
}

} // namespace

// Each test registers its step through whileShown, then calls show(). What the step sees goes into
// locals that are compared after show() has returned.
class TestMessageBox : public QObject {
    Q_OBJECT
private slots:
    void answers_data();
    void answers();
    void yesNoIgnoresEscapeAndCloseBox();
    void cancelTakesEscape();
    void staysOnTheScreen_data();
    void staysOnTheScreen();
};

// The flags are one icon plus one set of buttons, added into the single int that show() takes; the
// button is the one the step clicks.
void TestMessageBox::answers_data() {
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("answer");
    QTest::newRow("yes") << (IconWarning + YesNoCancel) << int(QMessageBox::Yes) << AnswerYes;
    QTest::newRow("no") << (IconWarning + YesNo) << int(QMessageBox::No) << AnswerNo;
    QTest::newRow("cancel") << (IconWarning + YesNoCancel) << int(QMessageBox::Cancel)
                            << AnswerCancel;
    QTest::newRow("ok") << (IconInformation + Ok) << int(QMessageBox::Ok) << AnswerOk;
}

void TestMessageBox::answers() {
    QFETCH(int, flags);
    QFETCH(int, button);
    QFETCH(int, answer);
    // Copied out of the box while it is open and checked after show(): a QCOMPARE that failed
    // inside the step would return from the lambda only, not from the test.
    QString text;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    whileShown(this, [&](QMessageBox& box) {
        text = box.text();
        title = box.windowTitle();
        icon = box.icon();
        if (QAbstractButton* b = buttonOf(box, QMessageBox::StandardButton(button)))
            b->click();
    });
    platform::QtMessageBox messages;
    QCOMPARE(
        messages.show(nullptr, QStringLiteral("一行目\r\n二行目"), QStringLiteral("確認"), flags),
        answer);
    // The CR LF passed in must be shown as a lone LF.
    QCOMPARE(text, QStringLiteral("一行目\n二行目"));
    QCOMPARE(title, QStringLiteral("確認"));
    // The mask keeps the icon part of the flags and drops the buttons. The rows use two icons, so
    // what is not a warning is expected to be information.
    QCOMPARE(icon, (flags & 0x70) == IconWarning ? QMessageBox::Warning : QMessageBox::Information);
}

void TestMessageBox::yesNoIgnoresEscapeAndCloseBox() {
    bool stillOpen = false;
    whileShown(this, [&](QMessageBox& box) {
        QTest::keyClick(&box, Qt::Key_Escape);
        box.close();
        // Handles whatever the key and the close request have posted, so that the visibility read
        // next is the settled one.
        QCoreApplication::processEvents();
        stillOpen = box.isVisible();
        // The one valid answer, which lets show() return. AnswerYes then shows that neither Escape
        // nor close() had decided the result earlier.
        box.button(QMessageBox::Yes)->click();
    });
    platform::QtMessageBox messages;
    QCOMPARE(
        messages.show(nullptr, QStringLiteral("q"), QStringLiteral("確認"), IconWarning + YesNo),
        AnswerYes);
    QVERIFY(stillOpen);
}

// The counterpart of the Yes/No case: with a Cancel button present, Escape counts as pressing it.
void TestMessageBox::cancelTakesEscape() {
    whileShown(this, [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); });
    platform::QtMessageBox messages;
    QCOMPARE(messages.show(nullptr, QStringLiteral("q"), QStringLiteral("確認"),
                           IconWarning + YesNoCancel),
             AnswerCancel);
}

QTEST_MAIN(TestMessageBox)
// However long the text, the box fits the screen with its buttons in reach: a long line is
// cut in its middle, a long list of names after as many lines as fit, each with "…".
void TestMessageBox::staysOnTheScreen_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("kept"); // what stays of it, from its start
    QStringList names;
    for (int i = 0; i < 2000; ++i)
        names << QStringLiteral("/home/user/ページ%1.html").arg(i);
    // Joined by blanks, the names make one line of tens of thousands of characters, the case for a
    // cut inside a line.
    QTest::newRow("2,000 names on one line")
        << QStringLiteral("ファイルを開けませんでした\r\n") + names.join(u' ')
        << QStringLiteral("ファイルを開けませんでした\n/home/user/ページ0.html");
    // The kept part ends in a line break, so the first name must stand whole on its line and the
    // cut come after it.
    QTest::newRow("2,000 names on lines of their own")
        << QStringLiteral("次のファイルに書き出しました\r\n") + names.join(QStringLiteral("\r\n"))
        << QStringLiteral("次のファイルに書き出しました\n/home/user/ページ0.html\n");
    QTest::newRow("a short text as it is")
        << QStringLiteral("一行目\r\n二行目") << QStringLiteral("一行目\n二行目");
}

void TestMessageBox::staysOnTheScreen() {
    QFETCH(QString, text);
    QFETCH(QString, kept);
    QString shown;
    QRect frame;
    QRect ok;
    whileShown(this, [&](QMessageBox& box) {
        shown = box.text();
        // Both rectangles are in screen coordinates, as the available geometry is, and are read
        // before the click closes the box.
        frame = box.frameGeometry();
        ok = QRect(box.button(QMessageBox::Ok)->mapToGlobal(QPoint(0, 0)),
                   box.button(QMessageBox::Ok)->size());
        box.button(QMessageBox::Ok)->click();
    });
    platform::QtMessageBox messages;
    // No button set is added to the icon here; the step counts on the box having an Ok button.
    messages.show(nullptr, text, QStringLiteral("Marlune"), IconWarning);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY2(screen.contains(frame), qPrintable(QStringLiteral("%1x%2 on %3x%4")
                                                    .arg(frame.width())
                                                    .arg(frame.height())
                                                    .arg(screen.width())
                                                    .arg(screen.height())));
    QVERIFY(screen.contains(ok));
    QVERIFY2(shown.startsWith(kept), qPrintable(shown.left(200)));
    // The short row has 8 characters, the long ones over 46,000, so any limit between them tells
    // the two kinds apart.
    const bool cut = text.size() > 100;
    QCOMPARE(shown.contains(u'…'), cut);
    // For the names on one line, 46,904 characters, fewer than 4,690 may be left.
    if (cut)
        QVERIFY(shown.size() < text.size() / 10);
}

#include "tst_messagebox.moc"
