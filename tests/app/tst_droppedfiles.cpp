// Files dropped on the main window from a file manager.
#include "editbox/EditBox.h"
#include "support/MainWindowFixture.h"

#include <QDropEvent>
#include <QMimeData>
#include <QtTest>

using platform::mb::AnswerCancel;
using platform::mb::AnswerNo;

namespace {

// Drops the data on the editor, as a drag from another program ends there: the window takes
// the drop (the editor takes none) and opens the page once the drop has ended.
bool drop(Form1& w, QMimeData& data) {
    const QPoint at = w.Text1->mapTo(&w, w.Text1->rect().center());
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &dropped);
    QCoreApplication::processEvents();
    return dropped.isAccepted();
}

} // namespace

class TestDroppedFiles : public QObject {
    Q_OBJECT
private slots:
    void droppedFileOpens_data();
    void droppedFileOpens();
    void droppedTextIsNotAFile();
    void fileDroppedOnTheEditorIsNotPasted();
    void fileOfAnotherComputerIsRefused();
};

void TestDroppedFiles::droppedFileOpens_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("modified");
    QTest::addColumn<int>("answer"); // to the save question; 0 when none is expected
    QTest::addColumn<QString>("opened");
    QTest::newRow("one file") << QStringList{"a b.html"} << false << 0 << "a b.html";
    QTest::newRow("two files: the first")
        << QStringList{"あ.html", "a b.html"} << false << 0 << "あ.html";
    QTest::newRow("modified, No") << QStringList{"a b.html"} << true << AnswerNo << "a b.html";
    QTest::newRow("modified, Cancel") << QStringList{"a b.html"} << true << AnswerCancel << "";
}

void TestDroppedFiles::droppedFileOpens() {
    QFETCH(QStringList, names);
    QFETCH(bool, modified);
    QFETCH(int, answer);
    QFETCH(QString, opened);
    MainWindowFixture f;
    f.writeFile("a b.html", "ab\n");
    f.writeFile("あ.html", "kana\r\n");
    Form1& w = f.start();
    if (modified)
        QTest::keyClicks(w.Text1, "mine");
    if (answer != 0)
        f.messages.answers.enqueue(answer);
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& name : names)
        urls << QUrl::fromLocalFile(f.path(name));
    data.setUrls(urls);
    QVERIFY(drop(w, data));

    QCOMPARE(f.messages.asked.size(), answer != 0 ? 1 : 0);
    if (answer != 0)
        QCOMPARE(f.messages.asked[0].text,
                 QStringLiteral("テキストが変更されています\r\nセーブしますか？"));
    if (opened.isEmpty()) {
        QCOMPARE(w.TextFileName, QStringLiteral("New File"));
        QCOMPARE(w.Text1->text(), QStringLiteral("mine"));
        QCOMPARE(w.Status, QStringLiteral("*"));
    } else {
        QCOMPARE(w.TextFileName, f.path(opened));
        QCOMPARE(w.Text1->text(),
                 opened == "a b.html" ? QStringLiteral("ab\r\n") : QStringLiteral("kana\r\n"));
        QCOMPARE(w.Status, QStringLiteral(" "));
    }
    QVERIFY(f.dialogs.asked.isEmpty());
}

// Text dragged from a browser or another editor is not taken: it is no file to open, and the
// editor does not paste it as one.
void TestDroppedFiles::droppedTextIsNotAFile() {
    MainWindowFixture f;
    f.writeFile("a.html", "a\r\n");
    Form1& w = f.start();
    QMimeData data;
    data.setText(f.path("a.html"));
    QVERIFY(!drop(w, data));
    QCOMPARE(w.TextFileName, QStringLiteral("New File"));
    QCOMPARE(w.Text1->text(), QString());
    QVERIFY(f.messages.asked.isEmpty());
}

// A file manager's drag holds the files' addresses as text too: dropped on the editor, the file
// opens and its address is not pasted.
void TestDroppedFiles::fileDroppedOnTheEditorIsNotPasted() {
    MainWindowFixture f;
    f.writeFile("a.html", "a\r\n");
    Form1& w = f.start();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(f.path("a.html"))});
    data.setText(QUrl::fromLocalFile(f.path("a.html")).toString());
    QWidget* target = w.Text1->viewport();
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &dropped);
    QCoreApplication::processEvents();
    QCOMPARE(w.TextFileName, f.path("a.html"));
    QCOMPARE(w.Text1->text(), QStringLiteral("a\r\n"));
    QCOMPARE(w.Status, QStringLiteral(" "));
}

void TestDroppedFiles::fileOfAnotherComputerIsRefused() {
    MainWindowFixture f;
    Form1& w = f.start();
    QMimeData data;
    data.setUrls({QUrl(QStringLiteral("file://server/share/a.html"))});
    QVERIFY(drop(w, data));
    QCOMPARE(f.messages.asked.size(), 1);
    QVERIFY(f.messages.asked[0].text.startsWith(QStringLiteral("ファイルを開けませんでした\r\n")));
    QCOMPARE(w.TextFileName, QStringLiteral("New File"));
}

QTEST_MAIN(TestDroppedFiles)
#include "tst_droppedfiles.moc"
