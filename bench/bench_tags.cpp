// Opening the tag popup on a 10,000-line tag list (read, sort, search, show) and typing into it.
#include "editbox/EditBox.h"
#include "support/MainWindowFixture.h"
#include "tags/Form2.h"
#include "tags/TagList.h"

#include <cstdio>
#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTest>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    MainWindowFixture f;

    // Tags in no particular order, in mixed case, with a few duplicates.
    QByteArray list;
    // A fixed seed gives the same list on every run, so times can be compared between runs.
    QRandomGenerator random(4);
    for (int i = 0; i < 10'000; ++i) {
        QByteArray name;
        // The limit is drawn anew at each pass. The first three letters always come, a ninth never
        // does, so names have 3 to 8 letters.
        for (int c = 0; c < 3 + int(random.bounded(6)); ++c)
            name += char((random.bounded(2) ? 'a' : 'A') + random.bounded(26));
        list += "<" + name + " class=\"c" + QByteArray::number(i % 5000) + "\">\r\n";
    }
    f.writeFile("HTML_Tag.txt", list);
    Form1& w = f.start();
    QCoreApplication::processEvents();

    constexpr int opens = 20;
    double openTotal = 0;
    for (int i = 0; i < opens; ++i) {
        QElapsedTimer t;
        t.start();
        QTest::keyClick(w.Text1, '<');
        QCoreApplication::processEvents();
        openTotal += double(t.nsecsElapsed()) / 1e6;
        // Looked up and closed again outside the timed part, which covers only the key and the
        // events it sets off.
        Form2* popup = w.loadedTagPopup();
        if (!popup) {
            std::printf("the popup did not open\n");
            return 1;
        }
        QTest::keyClick(popup->List1, Qt::Key_Escape);
        QCoreApplication::processEvents();
    }
    std::printf("open the popup (10000 tags): %.2f ms each\n", openTotal / opens);

    // Keys that never match scan the whole list.
    QTest::keyClick(w.Text1, '<');
    QCoreApplication::processEvents();
    Form2* popup = w.loadedTagPopup();
    constexpr int keys = 200;
    QElapsedTimer t;
    t.start();
    // Each pass sends two keys, Z or Backspace by turns and then "~", so the total is divided by
    // 400.
    for (int i = 0; i < keys; ++i) {
        QTest::keyClick(popup->List1, i % 2 ? Qt::Key_Backspace : Qt::Key_Z);
        QTest::keyClick(popup->List1, '~'); // no tag goes on with "~"
    }
    QCoreApplication::processEvents();
    std::printf("typed key in the popup: %.3f ms each\n",
                double(t.nsecsElapsed()) / 1e6 / (2 * keys));

    const QStringList items = splitTagLines(QString::fromLatin1(list));
    for (int round = 0; round < 3; ++round) {
        // The sort works in place, so each round needs the unsorted list again. Qt lists share
        // their data until one is written to, so the copying itself falls within the timed sort.
        QStringList copy = items;
        t.start();
        sortTags(copy);
        std::printf("sort alone: %.2f ms\n", double(t.nsecsElapsed()) / 1e6);
    }
    // The mean of 100 searches, over the list in its unsorted order.
    t.start();
    for (int i = 0; i < 100; ++i)
        firstMatchingTag(items, QStringLiteral("<~"));
    std::printf("search alone, no match: %.3f ms\n", double(t.nsecsElapsed()) / 1e6 / 100);
    return 0;
}
