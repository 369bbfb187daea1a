/*
 * Checks two path functions against a small folder tree with real links in it. init builds a fresh
 * tree before each data row, and path() turns a name into a full path inside it. One test changes
 * the current folder and compares the absolute path made from a given text; the other asks whether
 * a name counts as absent.
 */
#include "platform/PathCheck.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

class TestPathCheck : public QObject {
    Q_OBJECT

private slots:
    void init();
    void absolutePathFollowsDotDotAsTheSystemDoes_data();
    void absolutePathFollowsDotDotAsTheSystemDoes();
    void absentOnlyWhenNothingIsThere_data();
    void absentOnlyWhenNothingIsThere();

private:
    QString path(const QString& name) const { return dir_->filePath(name); }
    // Empty until init fills it, so path() must not run earlier. Each emplace destroys the
    // previous folder, which removes its files.
    std::optional<QTemporaryDir> dir_;
};

// docs/link -> ../other/deep; docs/x.html and other/x.html.
void TestPathCheck::init() {
    dir_.emplace();
    QVERIFY(dir_->isValid());
    QVERIFY(QDir(dir_->path()).mkpath("docs") && QDir(dir_->path()).mkpath("other/deep"));
    QVERIFY(QFile::link("../other/deep", path("docs/link")));
    // With the next line this makes a loop: a leads to b and b back to a, so both names exist but
    // neither can be opened.
    QVERIFY(QFile::link("b", path("a")));
    QVERIFY(QFile::link("a", path("b")));
}

void TestPathCheck::absolutePathFollowsDotDotAsTheSystemDoes_data() {
    QTest::addColumn<QString>("current"); // relative to the test's folder
    QTest::addColumn<QString>("given");   // HOME: the test's folder
    QTest::addColumn<QString>("expected");
    QTest::newRow("relative") << "docs"
                              << "x.html"
                              << "HOME/docs/x.html";
    // link leads to other/deep, whose parent is other. Cutting "link/.." out of the text would
    // give docs/x.html instead.
    QTest::newRow("'..' after a link") << "docs"
                                       << "link/../x.html"
                                       << "HOME/other/x.html";
    QTest::newRow("'..' after a folder") << "docs"
                                         << "../other/x.html"
                                         << "HOME/other/x.html";
    QTest::newRow("absolute, '..' after a link") << "."
                                                 << "HOME/docs/link/../x.html"
                                                 << "HOME/other/x.html";
    QTest::newRow("repeated slashes and '.'") << "."
                                              << "HOME//docs/./x.html"
                                              << "HOME/docs/x.html";
    QTest::newRow("a link after the last '..' stays") << "docs"
                                                      << "../docs/link"
                                                      << "HOME/docs/link";
    // "none" cannot be entered, so its '..' has no meaning on disk and the text must come back
    // unchanged.
    QTest::newRow("'..' in a folder that is not there") << "."
                                                        << "HOME/none/../x.html"
                                                        << "HOME/none/../x.html";
}

void TestPathCheck::absolutePathFollowsDotDotAsTheSystemDoes() {
    QFETCH(QString, current);
    QFETCH(QString, given);
    QFETCH(QString, expected);
    // Resolved first, so that the comparison holds even when the temporary folder is itself
    // reached through a link.
    const QString home = QDir(dir_->path()).canonicalPath();
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(home + u'/' + current));
    const QString made = platform::absolutePath(given.replace("HOME", home));
    // The current folder belongs to the whole process. It is restored before the comparison,
    // because a failing QCOMPARE returns at once.
    QVERIFY(QDir::setCurrent(before));
    QCOMPARE(made, expected.replace("HOME", home));
}

void TestPathCheck::absentOnlyWhenNothingIsThere_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("absent");
    QTest::newRow("missing file") << "docs/none.html" << true;
    QTest::newRow("missing folder on the way") << "none/x.html" << true;
    QTest::newRow("missing file past a link") << "docs/link/x.html" << true;
    QTest::newRow("folder") << "docs" << false;
    QTest::newRow("loop of links") << "a" << false;
}

void TestPathCheck::absentOnlyWhenNothingIsThere() {
    QFETCH(QString, name);
    QFETCH(bool, absent);
    QCOMPARE(platform::isAbsent(path(name)), absent);
}

QTEST_GUILESS_MAIN(TestPathCheck)
#include "tst_pathcheck.moc"
