// The edit box's text store: after every edit, its text, line index and positions agree
// with a plain string holding the same text.
#include "editbox/TextStore.h"

#include <QtTest>

#include <random>

using editbox::CountIndex;
using editbox::TextStore;

namespace {

struct Edit {
    qsizetype pos;
    qsizetype length;
    QString text;
};

// Line starts of a plain string: after each CR LF.
QList<qsizetype> lineStarts(const QString& s) {
    QList<qsizetype> starts{0};
    for (qsizetype i = 0; i + 1 < s.size(); ++i) {
        if (s[i] == u'\r' && s[i + 1] == u'\n') {
            starts << i + 2;
            ++i;
        }
    }
    return starts;
}

// Compares everything the store answers with what the string says; returns a message
// on the first difference.
QString difference(const TextStore& store, const QString& model) {
    if (!store.consistent())
        return QStringLiteral("index inconsistent");
    if (store.size() != model.size())
        return QStringLiteral("size %1, expected %2").arg(store.size()).arg(model.size());
    if (store.text() != model)
        return QStringLiteral("text differs");
    const QList<qsizetype> starts = lineStarts(model);
    if (store.lineCount() != starts.size())
        return QStringLiteral("%1 lines, expected %2").arg(store.lineCount()).arg(starts.size());
    const std::vector<qsizetype> lengths = store.lineLengths();
    for (qsizetype l = 0; l < starts.size(); ++l) {
        const qsizetype end = l + 1 < starts.size() ? starts[l + 1] - 2 : model.size();
        if (store.lineStart(l) != starts[l] || store.lineLength(l) != end - starts[l] ||
            lengths[size_t(l)] != end - starts[l])
            return QStringLiteral("line %1 wrong").arg(l);
    }
    // lineOf for every position would be slow on the long texts: the line ends, their
    // neighbours and a spread of positions between.
    QList<qsizetype> probes{0, model.size()};
    for (const qsizetype s : starts)
        probes << s - 2 << s - 1 << s << s + 1;
    for (qsizetype p = 0; p < model.size(); p += 97)
        probes << p;
    // The characters outside the BMP before each position: a low surrogate after a high one.
    std::vector<qsizetype> pairs(size_t(model.size()) + 1, 0);
    for (qsizetype k = 1; k <= model.size(); ++k)
        pairs[size_t(k)] = pairs[size_t(k - 1)] + (k - 1 > 0 && model[k - 1].isLowSurrogate() &&
                                                   model[k - 2].isHighSurrogate());
    for (const qsizetype p : probes) {
        if (p < 0 || p > model.size())
            continue;
        const auto it = std::upper_bound(starts.begin(), starts.end(), p);
        const qsizetype expected = qsizetype(it - starts.begin()) - 1;
        if (store.lineOf(p) != expected)
            return QStringLiteral("lineOf(%1) = %2, expected %3")
                .arg(p)
                .arg(store.lineOf(p))
                .arg(expected);
        if (p < model.size() && store.at(p) != model[p])
            return QStringLiteral("at(%1) differs").arg(p);
        if (store.pairsBefore(p) != pairs[size_t(p)])
            return QStringLiteral("pairsBefore(%1) = %2, expected %3")
                .arg(p)
                .arg(store.pairsBefore(p))
                .arg(pairs[size_t(p)]);
    }
    if (store.mid(1, 10) != model.mid(1, 10) ||
        store.mid(model.size() / 2, 9000) != model.mid(model.size() / 2, 9000))
        return QStringLiteral("mid differs");
    return QString();
}

QString lineOf(QChar c, qsizetype n) {
    return QString(n, c);
}

} // namespace

Q_DECLARE_METATYPE(Edit)

class TestTextStore : public QObject {
    Q_OBJECT
private slots:
    void edits_data();
    void edits();
    void randomEdits_data();
    void randomEdits();
    void countIndex();
};

void TestTextStore::edits_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<QList<Edit>>("edits");

    const QString lines = QStringLiteral("<p>one</p>\r\n<p>two</p>\r\n\r\nthree\r\n");
    QTest::newRow("insert at start, inside, end")
        << lines << QList<Edit>{{0, 0, "A"}, {5, 0, "B"}, {qsizetype(lines.size()) + 2, 0, "C"}};
    QTest::newRow("insert line breaks")
        << lines << QList<Edit>{{3, 0, "\r\n"}, {0, 0, "\r\n\r\n"}, {40, 0, "x\r\ny"}};
    QTest::newRow("delete across line ends")
        << lines << QList<Edit>{{8, 10, ""}, {0, 3, ""}, {4, 100, ""}};
    QTest::newRow("replace across line ends")
        << lines << QList<Edit>{{9, 6, "X\r\nY\r\nZ"}, {0, 12, "first\r\n"}};
    QTest::newRow("break made and unmade")
        << QStringLiteral("a\rb\nc")
        << QList<Edit>{{2, 1, ""}, {1, 1, ""}, {1, 0, "\r"}, {3, 0, "q"}, {2, 0, "\n"}};
    QTest::newRow("lone CR and LF stay in the line")
        << QStringLiteral("a\nb\rc") << QList<Edit>{{1, 0, "\r"}, {2, 0, "\r"}, {0, 0, "\n"}};
    QTest::newRow("delete everything") << lines << QList<Edit>{{0, 999, ""}, {0, 0, "x"}};
    QTest::newRow("empty text") << QString() << QList<Edit>{{0, 0, "\r\n"}, {0, 1, ""}};

    // One line far longer than a chunk, edited at its start, middle, end and across chunk
    // joins, and split and joined again.
    const QString longLine = lineOf(u'a', 3 * TextStore::kDefaultChunk + 17) +
                             QStringLiteral("\r\n") + lineOf(u'b', 100);
    const qsizetype c = TextStore::kDefaultChunk;
    QTest::newRow("inside a long line")
        << longLine
        << QList<Edit>{{0, 0, "S"},          {c, 0, "M"},        {c - 1, 3, "xyz"},
                       {3 * c + 18, 0, "E"}, {c / 2, 2 * c, ""}, {10, 0, lineOf(u'z', 5 * c)},
                       {7, 0, "\r\n"},       {7, 2, ""},         {0, 3 * c, "\r\n"}};
    // Characters outside the BMP cut by chunk joins, joined again, and half of one taken.
    QTest::newRow("surrogate pairs over chunk joins")
        << lineOf(u'x', c - 1) + QStringLiteral("😀👨‍👩‍👧‍👦") + lineOf(u'w', c)
        << QList<Edit>{{c, 0, "q"}, {c, 1, ""}, {c - 1, 0, "😀"}, {c, 1, ""}, {0, c - 2, ""}};
    // A CR at one chunk's end meeting an LF at the next one's start.
    QTest::newRow("CR LF meeting over a chunk join")
        << lineOf(u'x', c - 1) + QStringLiteral("\r") + QStringLiteral("y\n") + lineOf(u'w', c)
        << QList<Edit>{{c, 1, ""}, {c - 1, 0, "q"}, {c, 0, ""}, {c + 1, 1, ""}};
}

void TestTextStore::edits() {
    QFETCH(QString, start);
    QFETCH(QList<Edit>, edits);
    // Where each CR LF starts, as a reader that found them hands them over.
    std::vector<quint32> breaks;
    for (qsizetype i = start.indexOf(u"\r\n"); i >= 0; i = start.indexOf(u"\r\n", i + 2))
        breaks.push_back(quint32(i));
    // Small chunks put joins inside the short texts too.
    for (const qsizetype chunk : {qsizetype(8), qsizetype(13), TextStore::kDefaultChunk}) {
        for (const bool known : {false, true}) {
            TextStore store(chunk);
            if (known)
                store.setText(start, breaks);
            else
                store.setText(start);
            QString model = start;
            QCOMPARE(difference(store, model), QString());
            int step = 0;
            for (const Edit& e : edits) {
                ++step;
                const qsizetype pos = std::clamp(e.pos, qsizetype(0), model.size());
                const qsizetype length = std::clamp(e.length, qsizetype(0), model.size() - pos);
                model.replace(pos, length, e.text);
                store.replace(e.pos, e.length, e.text);
                const QString diff = difference(store, model);
                if (!diff.isEmpty())
                    QFAIL(qPrintable(QStringLiteral("chunk %1%2, step %3: %4")
                                         .arg(chunk)
                                         .arg(known ? ", breaks known" : "")
                                         .arg(step)
                                         .arg(diff)));
            }
        }
    }
}

// Many random small edits on a text of many short lines and a few long ones, with line
// ends, lone CRs and LFs: the places where the index could drift.
void TestTextStore::randomEdits_data() {
    QTest::addColumn<qsizetype>("chunk");
    QTest::newRow("default chunks") << TextStore::kDefaultChunk;
    QTest::newRow("chunks of 16") << qsizetype(16);
}

void TestTextStore::randomEdits() {
    QFETCH(qsizetype, chunk);
    std::mt19937 rng(14);
    const QString pieces[] = {"\r\n",   "\r",       "\n",  "a",      "bc",       "日本", "\u2028",
                              "\u00a0", "\r\n\r\n", "<p>", "x\r\ny", "👍🏽", "😀"};
    QString model;
    for (int i = 0; i < 3000; ++i)
        model += pieces[rng() % std::size(pieces)];
    model.insert(500, QString(20000, u'L'));
    TextStore store(chunk);
    store.setText(model);
    for (int i = 0; i < 600; ++i) {
        const qsizetype pos = qsizetype(rng() % quint32(model.size() + 1));
        const qsizetype length = rng() % 4 == 0 ? qsizetype(rng() % 9000) : qsizetype(rng() % 4);
        QString text;
        const int n = int(rng() % 4);
        for (int k = 0; k < n; ++k)
            text += pieces[rng() % std::size(pieces)];
        if (rng() % 50 == 0)
            text += QString(int(rng() % 12000), u'P');
        const qsizetype len = std::min(length, model.size() - pos);
        model.replace(pos, len, text);
        store.replace(pos, len, text);
        if (i % 20 == 0 || i > 580) {
            const QString diff = difference(store, model);
            if (!diff.isEmpty())
                QFAIL(qPrintable(QStringLiteral("edit %1: %2").arg(i).arg(diff)));
        }
    }
}

void TestTextStore::countIndex() {
    CountIndex index;
    index.assign({3, 0, 2, 0, 0, 5});
    QCOMPARE(index.total(), 10);
    QCOMPARE(index.prefix(3), 5);
    QCOMPARE(index.find(0), 0);
    QCOMPARE(index.find(2), 0);
    QCOMPARE(index.find(3), 2); // the empty entry holds nothing
    QCOMPARE(index.find(5), 5);
    QCOMPARE(index.find(9), 5);
    QCOMPARE(index.find(10), 6);
    index.set(1, 4);
    QCOMPARE(index.find(3), 1);
    index.insert(0, 1);
    QCOMPARE(index.prefix(2), 4);
    index.erase(0, 2);
    QCOMPARE(index.total(), 11);
}

QTEST_APPLESS_MAIN(TestTextStore)
#include "tst_textstore.moc"
