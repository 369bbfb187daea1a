#include "tags/TagList.h"

#include "app/Mybas.h"
#include "platform/CodePage.h"
#include "platform/SafeFile.h"
#include "platform/TextEncoding.h"
#include "platform/WinNames.h"

#include <algorithm>
#include <numeric>
#include <QCollator>
#include <QLocale>
#include <vector>

QString TagListPath() {
    return platform::resolveName(AppFolder() + QStringLiteral("HTML_Tag.txt"));
}

QStringList SplitTagLines(const QString& text) {
    QStringList entries;
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (text.at(i) != u'\r')
            continue;
        if (i > start)
            entries << text.mid(start, i - start);
        if (i + 1 < n && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        entries << text.mid(start);
    return entries;
}

QStringList ReadTagList(const QString& path, const QByteArray& systemPage) {
    QByteArray bytes;
    if (!platform::readWholeFile(path, bytes))
        return {};
    const platform::DetectedText decoded = platform::decodeDetected(bytes, systemPage);
    if (!decoded.ok)
        return {};
    return SplitTagLines(decoded.text);
}

void SortTags(QStringList& tags) {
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

int FirstMatchingTag(const QStringList& items, const QString& text, const QStringList& lowered) {
    const qsizetype n = text.size();
    const QString wanted = text.toLower();
    const bool haveLowered = lowered.size() == items.size();
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString& item = items.at(i);
        if (item.size() < n)
            continue; // its whole text is shorter than `text`: never equal
        if (haveLowered && !lowered.at(i).isNull()) {
            // Lower case maps this item character by character: its first n characters in
            // lower case are the first n of its lower case form.
            if (QStringView(lowered.at(i)).left(n) == wanted)
                return int(i);
        } else if (item.left(n).toLower() == wanted) {
            return int(i);
        }
    }
    return -1;
}

QStringList LowerTags(const QStringList& items) {
    QStringList lowered;
    lowered.reserve(items.size());
    for (const QString& item : items) {
        QString lower = item.toLower();
        lowered << (lower.size() == item.size() ? lower : QString());
    }
    return lowered;
}

namespace {

// Whether the file's last line lacks its line end (CR LF or a lone CR).
bool lastLineIsOpen(const QByteArray& content) {
    return !content.isEmpty() && !content.endsWith('\r') && !content.endsWith("\r\n");
}

} // namespace

platform::IoResult AppendTagEntry(const QString& path, const QString& entry,
                                  const QByteArray& systemPage) {
    // The entry is written in the encoding the list is kept in; a new list in the system's.
    QByteArray existing;
    platform::TextEncoding encoding{systemPage, false};
    if (platform::readWholeFile(path, existing) && !existing.isEmpty()) {
        const platform::DetectedText detected = platform::decodeDetected(existing, systemPage);
        if (detected.ok)
            encoding = {detected.encoding.codePage, false};
    }
    QString text = entry + QStringLiteral("\r\n");
    if (lastLineIsOpen(existing))
        text.prepend(QStringLiteral("\r\n"));
    const platform::Encoded encoded = platform::encodeAs(text, encoding);
    if (!encoded.ok)
        return platform::IoResult::failure(
            QStringLiteral("この文字は %1 で保存できません")
                .arg(platform::encodingDisplayName(encoding.codePage)));
    return platform::appendToFile(path, encoded.bytes);
}
