// The clipboard's text in the editor's CR LF form and back.
#include "platform/Clipboard.h"

#include <QtTest>

// Pins down two conversions that are not inverses: towards the editor every kind of line break
// becomes CR LF, while towards the clipboard only CR LF pairs shrink to LF.
class TestClipboard : public QObject {
    Q_OBJECT
private slots:
    void toModel_data();
    void toModel();
    void toClipboard();
};

void TestClipboard::toModel_data() {
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("model");
    QTest::newRow("LF") << "a\nb"
                        << "a\r\nb";
    QTest::newRow("CR LF") << "a\r\nb"
                           << "a\r\nb";
    QTest::newRow("lone CR") << "a\rb"
                             << "a\r\nb";
    QTest::newRow("none") << "ab"
                          << "ab";
    // LF then CR LF after "b" gives two breaks, and so does LF then CR after "c": only CR directly
    // followed by LF counts as one.
    QTest::newRow("every kind, at both edges") << "\na\r\rb\n\r\nc\n\rd\r"
                                               << "\r\na\r\n\r\nb\r\n\r\nc\r\n\r\nd\r\n";
    // Noncharacters are text like any other.
    QTest::newRow("noncharacters kept")
        << QStringLiteral("\ufdd0\ufdd2\ufdd6\ufffe") << QStringLiteral("\ufdd0\ufdd2\ufdd6\ufffe");
}

void TestClipboard::toModel() {
    QFETCH(QString, clipboard);
    QFETCH(QString, model);
    QCOMPARE(platform::clipboardToModel(clipboard), model);
}

void TestClipboard::toClipboard() {
    // The lone CR between "b" and "c" must survive as it is.
    QCOMPARE(platform::modelToClipboard(QStringLiteral("a\r\nb\rc\nd")),
             QStringLiteral("a\nb\rc\nd"));
}

// Runs without an application object, which the string conversions must therefore not need.
QTEST_APPLESS_MAIN(TestClipboard)
#include "tst_clipboard.moc"
