// The real message box: exact texts, the answers, and a Yes/No question that Escape and the
// close box cannot answer.
#include "platform/MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

using namespace platform::mb;

namespace {

// Runs `step` on the message box once it is the active modal window; closes any box that is
// left open afterwards, so a failing test never waits.
void whileShown(QObject* context, const std::function<void(QMessageBox&)>& step) {
    // show blocks in its own event loop, so the step must be queued before show is called; the
    // zero timer then fires inside that loop. The step is captured by copy because whileShown has
    // returned by then and its reference parameter may name a temporary.
    QTimer::singleShot(0, context, [step] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            step(*box);
    });
    // Uses done rather than close, because a Yes/No box ignores close and the modal loop would go
    // on.
    QTimer::singleShot(2000, context, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->done(0);
    });
}

QAbstractButton* buttonOf(QMessageBox& box, QMessageBox::StandardButton which) {
    return box.button(which);
}

} // namespace

class TestMessageBox : public QObject {
    Q_OBJECT
private slots:
    void answers_data();
    void answers();
    void yesNoIgnoresEscapeAndCloseBox();
    void cancelTakesEscape();
};

// Each row's flags add an icon value to a button set. The button column holds Qt's own button
// value, the answer column the constant that show must return for it, so the two are not
// interchangeable.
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
    QString text;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The text, title and icon are copied out before the click, since the click ends the box.
    // Capturing locals by reference works because show does not return while the box is open.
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
    // The CR LF in the message must reach the box as a single LF.
    QCOMPARE(text, QStringLiteral("一行目\n二行目"));
    QCOMPARE(title, QStringLiteral("確認"));
    // The mask drops the button bits, so that what remains can be compared with IconWarning alone.
    QCOMPARE(icon, (flags & 0x70) == IconWarning ? QMessageBox::Warning : QMessageBox::Information);
}

void TestMessageBox::yesNoIgnoresEscapeAndCloseBox() {
    bool stillOpen = false;
    whileShown(this, [&](QMessageBox& box) {
        QTest::keyClick(&box, Qt::Key_Escape);
        box.close();
        // Pending events run before visibility is read, so a close that takes effect late would
        // still be noticed. The Yes click comes last, as it is what lets show return.
        QCoreApplication::processEvents();
        stillOpen = box.isVisible();
        box.button(QMessageBox::Yes)->click();
    });
    platform::QtMessageBox messages;
    QCOMPARE(
        messages.show(nullptr, QStringLiteral("q"), QStringLiteral("確認"), IconWarning + YesNo),
        AnswerYes);
    // The flag starts false, so this also fails if the step never ran.
    QVERIFY(stillOpen);
}

void TestMessageBox::cancelTakesEscape() {
    // Escape must come back as Cancel's own answer, not merely close the box.
    whileShown(this, [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); });
    platform::QtMessageBox messages;
    QCOMPARE(messages.show(nullptr, QStringLiteral("q"), QStringLiteral("確認"),
                           IconWarning + YesNoCancel),
             AnswerCancel);
}

QTEST_MAIN(TestMessageBox)
#include "tst_messagebox.moc"
