// The command line: options the GNU way, every other word the page's name.
#include "app/CommandLine.h"

#include <QtTest>

// Lets the enum travel in a QVariant, which the data table below needs for its action column.
Q_DECLARE_METATYPE(CommandLine::Action)

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void wordsAreReadAsFileNames();
};

// The words here come without the program's name, as commandLineWords hands them over.
void TestCommandLine::parse_data() {
    using Action = CommandLine::Action;
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("argument"); // for Error, the message
    QTest::newRow("nothing") << QStringList{} << Action::Open << "";
    QTest::newRow("a page") << QStringList{"page.html"} << Action::Open << "page.html";
    // An unquoted name reaches the program as several words, so they are joined with one blank:
    // "My" and "Page.html" give "My Page.html".
    QTest::newRow("a name split at its blanks")
        << QStringList{"My", "Page.html"} << Action::Open << "My Page.html";
    QTest::newRow("--help") << QStringList{"--help"} << Action::Help << "";
    QTest::newRow("-h") << QStringList{"-h"} << Action::Help << "";
    QTest::newRow("--version") << QStringList{"--version"} << Action::Version << "";
    QTest::newRow("-v") << QStringList{"-v"} << Action::Version << "";
    // Help and version win over a page whichever comes first, and the page is dropped: the
    // argument is empty.
    QTest::newRow("--help with a page") << QStringList{"--help", "x"} << Action::Help << "";
    QTest::newRow("a page, then --version")
        << QStringList{"x.html", "--version"} << Action::Version << "";
    // After "--" a word is a name even when it looks like an option, and the "--" itself is not
    // part of the name.
    QTest::newRow("-- before a page named --help")
        << QStringList{"--", "--help"} << Action::Open << "--help";
    QTest::newRow("-- alone") << QStringList{"--"} << Action::Open << "";
    QTest::newRow("- is a name") << QStringList{"-"} << Action::Open << "-";
    // Unknown options are refused, as every GNU program refuses them; Qt's own among them.
    QTest::newRow("--foo") << QStringList{"--foo"} << Action::Error << "Unknown option 'foo'.";
    // One dash before several letters is read as one long option, not as a row of single letters,
    // so the message names 'display' whole.
    QTest::newRow("-display") << QStringList{"-display", "x.html"} << Action::Error
                              << "Unknown option 'display'.";
    QTest::newRow("-reverse") << QStringList{"-reverse"} << Action::Error
                              << "Unknown option 'reverse'.";
    QTest::newRow("--help=x") << QStringList{"--help=x"} << Action::Error
                              << "Unexpected value after '--help'.";
    QTest::newRow("a page named -reverse after --")
        << QStringList{"--", "-reverse"} << Action::Open << "-reverse";
    // The parser hands addresses on as they were typed: "%20" is not decoded here, and in the next
    // row the quotes stay.
    QTest::newRow("a file address")
        << QStringList{"file:///tmp/a%20b.html"} << Action::Open << "file:///tmp/a%20b.html";
    QTest::newRow("a quoted file address") << QStringList{"\"file:///tmp/a%20b.html\""}
                                           << Action::Open << "\"file:///tmp/a%20b.html\"";
}

void TestCommandLine::parse() {
    QFETCH(QStringList, words);
    QFETCH(CommandLine::Action, action);
    QFETCH(QString, argument);
    const CommandLine parsed = parseCommandLine(words);
    QCOMPARE(parsed.action, action);
    // One column serves two fields: an Error row is compared with the message, the others with the
    // page's name.
    QCOMPARE(action == CommandLine::Action::Error ? parsed.error : parsed.argument, argument);
}

void TestCommandLine::wordsAreReadAsFileNames() {
    char program[] = "marlune";
    char kana[] = "\xe3\x81\x82.html";
    // The byte FF cannot occur in UTF-8, so this name has no plain text form; it is expected as
    // QFile::decodeName reads it.
    char invalid[] = "bad\xff.html";
    char* argv[] = {program, kana, invalid, nullptr};
    // The count of 3 includes the program's name, which must not come back: only two words are
    // expected.
    const QStringList words = commandLineWords(3, argv);
    QCOMPARE(words, QStringList({QStringLiteral("あ.html"), QFile::decodeName(invalid)}));
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
