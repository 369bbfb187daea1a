// A tag appended to a list reads back with the list's old entries intact, whatever the list
// held and whichever encoding it is in. An append that fails leaves the file as it was.
#include "encoding/TextEncoding.h"
#include "FuzzSupport.h"
#include "PrepareOnce.h"
#include "tags/TagList.h"

#include <algorithm>

namespace {

QStringList sorted(QStringList list) {
    std::sort(list.begin(), list.end());
    return list;
}

// A tag has no CR and no LF (either ends a line of the list); characters that some of the
// encodings lack are among them.
const QStringList kAlphabet = fuzz::characters(
    QStringLiteral("<>/a \t=\"\u3042\u65e5\uff76\u301c\u9ad9\u2460\u00e9\U0001F600"));

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::prepareOnce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const QByteArray system = fuzz::systemPageFrom(in);
    const QString entry = fuzz::textFrom(in, kAlphabet, 8);
    const bool fileExists = in.ConsumeBool();
    const std::vector<uint8_t> rest = in.ConsumeRemainingBytes<uint8_t>();
    QByteArray content = fileExists ? QByteArray("") : QByteArray();
    content.append(reinterpret_cast<const char*>(rest.data()), qsizetype(rest.size()));

    const QString path = fuzz::scratchFolder() + QStringLiteral("/HTML_Tag.txt");
    fuzz::setFile(path, content);
    const QStringList before = readSortedTagList(path, system);
    // A file that no encoding reads has no entries to keep; the new one need not show.
    const bool readable = content.isEmpty() || encodings::decodeDetected(content, system).ok;

    const QByteArray detail = "system " + system + ", entry " + fuzz::shown(entry) +
                              "\nfile before: " + fuzz::shown(content);
    if (!appendTagEntry(path, entry, system)) {
        fuzz::check(fuzz::fileBytes(path) == content, "a failed append leaves the file alone",
                    detail + "\nfile after:  " + fuzz::shown(fuzz::fileBytes(path)));
        return 0;
    }
    const QStringList after = readSortedTagList(path, system);
    QStringList expected = before;
    if (!entry.isEmpty())
        expected << entry;
    if (readable) {
        fuzz::check(sorted(fuzz::foldedTwins(after)) == sorted(fuzz::foldedTwins(expected)),
                    "the list reads as before, with the tag (or its twin)",
                    detail + "\nfile after:  " + fuzz::shown(fuzz::fileBytes(path)) +
                        "\nbefore: " + fuzz::shown(before) + "\nafter:  " + fuzz::shown(after));
    } else {
        for (const QString& old : before)
            fuzz::check(after.contains(old), "the old entries are kept",
                        detail + "\nfile after:  " + fuzz::shown(fuzz::fileBytes(path)) +
                            "\nlost " + fuzz::shown(old) + "\nafter: " + fuzz::shown(after));
    }
    return 0;
}
