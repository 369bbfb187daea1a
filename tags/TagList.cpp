#include "tags/TagList.h"

#include "app/Mybas.h"
#include "encoding/CodePage.h"
#include "encoding/TextEncoding.h"
#include "encoding/TextLines.h"
#include "platform/SafeFile.h"
#include "platform/WinNames.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <QCollator>
#include <QFileInfo>
#include <QLocale>
#include <QVarLengthArray>
#include <vector>

QString tagListPath() {
    return platform::resolveName(AppFolder() + QStringLiteral("HTML_Tag.txt"));
}

QStringList splitTagLines(const QString& text) {
    QStringList entries;
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (text.at(i) != u'\r' && text.at(i) != u'\n')
            continue;
        if (i > start)
            entries << text.mid(start, i - start);
        if (text.at(i) == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        entries << text.mid(start);
    return entries;
}

void sortTags(QStringList& tags) {
    std::vector<qsizetype> order(tags.size());
    std::iota(order.begin(), order.end(), 0);
    const QLocale locale = QLocale::system();
    if (locale.language() == QLocale::C) {
        // The C locale's collation tells letter case apart, so compare the case-folded forms.
        // The first four characters, packed in one number, decide most comparisons without
        // touching the strings.
        struct Entry {
            quint64 prefix;
            QString folded;
        };
        std::vector<Entry> entries;
        entries.reserve(tags.size());
        for (const QString& tag : std::as_const(tags)) {
            QString folded = tag.toCaseFolded();
            quint64 prefix = 0;
            for (qsizetype i = 0; i < 4; ++i)
                prefix = (prefix << 16) | (i < folded.size() ? folded.at(i).unicode() : 0u);
            entries.push_back({prefix, std::move(folded)});
        }
        std::stable_sort(order.begin(), order.end(), [&entries](qsizetype a, qsizetype b) {
            const Entry& x = entries[a];
            const Entry& y = entries[b];
            return x.prefix != y.prefix ? x.prefix < y.prefix : x.folded < y.folded;
        });
    } else {
        QCollator collator(locale);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        // One sort key per entry: far cheaper than collating each pair afresh.
        std::vector<QCollatorSortKey> keys;
        keys.reserve(tags.size());
        for (const QString& tag : std::as_const(tags))
            keys.push_back(collator.sortKey(tag));
        std::stable_sort(order.begin(), order.end(), [&keys](qsizetype a, qsizetype b) {
            return keys[a].compare(keys[b]) < 0;
        });
    }
    QStringList sorted;
    sorted.reserve(tags.size());
    for (const qsizetype i : order)
        sorted << tags.at(i);
    tags = std::move(sorted);
}

namespace {

// The entries of the list's bytes: decoded whole in the encoding found, or, when some line does
// not decode, line by line, a line that does not read in the list's encoding shown as it reads
// otherwise rather than left out.
QStringList readTagLines(const QByteArray& bytes, const QByteArray& systemPage) {
    const encodings::DetectedText whole = encodings::decodeDetected(bytes, systemPage);
    if (whole.ok)
        return splitTagLines(whole.text);
    const encodings::TextEncoding encoding = encodings::lineFileEncoding(bytes, systemPage);
    QStringList entries;
    for (const encodings::ByteLine& line : encodings::byteLines(bytes, encoding)) {
        QString text = encodings::lineTextShown(bytes, line, encoding, systemPage);
        if (!text.isEmpty())
            entries << std::move(text);
    }
    return entries;
}

} // namespace

QStringList readSortedTagList(const QString& path, const QByteArray& systemPage) {
    // The sort of the last reading, kept while the file's bytes stay the same.
    struct Reading {
        QByteArray bytes;
        QByteArray systemPage;
        QStringList sorted;
    };
    static std::optional<Reading> last;

    QByteArray bytes;
    if (!platform::readRegularFile(path, bytes, kLargestTagList))
        return {};
    if (last && last->bytes == bytes && last->systemPage == systemPage)
        return last->sorted;
    QStringList sorted = readTagLines(bytes, systemPage);
    sorted.removeIf([](const QString& tag) { return tag.size() > kLongestTag; });
    sortTags(sorted);
    last = Reading{std::move(bytes), systemPage, sorted};
    return sorted;
}

int firstMatchingTag(const QStringList& items, const QString& text) {
    // Both sides in lower case, character by character: no item is converted or copied.
    const qsizetype n = text.size();
    QVarLengthArray<QChar, 64> wanted(n);
    for (qsizetype i = 0; i < n; ++i)
        wanted[i] = text.at(i).toLower();
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString& item = items.at(i);
        if (item.size() < n)
            continue; // shorter than the typed text: never equal
        qsizetype k = 0;
        while (k < n && item.at(k).toLower() == wanted[k])
            ++k;
        if (k == n)
            return int(i);
    }
    return -1;
}

platform::IoResult appendTagEntry(const QString& path, const QString& entry,
                                  const QByteArray& systemPage) {
    // The entry is written in the encoding the list is kept in (a new list in the system's),
    // with the list's line end.
    QByteArray existing;
    encodings::TextEncoding encoding(systemPage, false);
    QString lineEnd = QStringLiteral("\r\n");
    bool lastLineOpen = false;
    if (const platform::IoResult read = platform::readRegularFile(path, existing, kLargestTagList);
        !read && QFileInfo::exists(path))
        return read;
    if (!existing.isEmpty()) {
        encoding = encodings::lineFileEncoding(existing, systemPage);
        lineEnd = encodings::lineEndFor(existing, encoding);
        const QList<encodings::ByteLine> lines = encodings::byteLines(existing, encoding);
        lastLineOpen = !lines.isEmpty() && lines.back().endLength == 0;
    }
    // The mark is in the file already.
    encoding.bom = false;
    QString text = entry;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    if (lineEnd != QStringLiteral("\n"))
        text.replace(QStringLiteral("\n"), lineEnd);
    text += lineEnd;
    if (lastLineOpen)
        text.prepend(lineEnd);
    const encodings::Encoded encoded = encodings::encodeAs(text, encoding);
    if (!encoded.ok) {
        // The first character it cannot hold, named as a save names it.
        return platform::IoResult::failure(
            QStringLiteral("%1\r\nこの文字は %2 で保存できません")
                .arg(encodings::unencodableCharacterText(text, encoded.errorIndex),
                     encodings::encodingDisplayName(encoding.codePage)));
    }
    // The list is read in the encoding its bytes are found in (for a list with lines that do
    // not decode, the one that reads the most of them). An entry that would make the list read
    // in another encoding would turn every other entry into other characters: it is not added.
    if (encodings::lineFileEncoding(existing + encoded.bytes, systemPage).codePage !=
        encoding.codePage)
        return platform::IoResult::failure(
            QStringLiteral("このタグを追加すると、タグの一覧が %1 ではなく別の文字コードとして"
                           "読まれるため追加しません")
                .arg(encodings::encodingDisplayName(encoding.codePage)));
    // Nor one that changes how the lines before it read (after a broken last character of a
    // UTF-16 list, say, whose half would join the entry's first).
    const QStringList before = readTagLines(existing, systemPage);
    if (readTagLines(existing + encoded.bytes, systemPage).mid(0, before.size()) != before)
        return platform::IoResult::failure(
            QStringLiteral("このタグを追加すると、タグの一覧のほかの行が別の文字として読まれるため"
                           "追加しません"));
    return platform::appendToFile(path, encoded.bytes);
}
