// Any file read as a journal: reading it never fails on the bytes, a journal written again from
// what was read reads back as the same journal (whole now), and its log, made on its text, fits
// or says it does not.
#include "FuzzSupport.h"
#include "platform/JournalFile.h"

namespace {

// Text for a failure message. It leaves out bom, lfLineEnds, content and pageStamp, so journals
// that differ only there look alike in it.
QByteArray described(const platform::Journal& j) {
    QByteArray out = "page " + fuzz::shown(j.pagePath) + "\nprocess " +
                     QByteArray::number(j.processId) + ' ' + QByteArray::number(j.processStart) +
                     "\ncodepage " + fuzz::shown(j.codePage) + "\nbody " + fuzz::shown(j.body) +
                     "\nbase " + QByteArray::number(int(j.base)) + ' ' +
                     QByteArray::number(j.baseSize) + ' ' + j.baseHash + "\nlog";
    for (const platform::JournalEdit& e : j.log)
        out += ' ' + QByteArray::number(e.at) + '/' + QByteArray::number(e.removed) + '/' +
               fuzz::shown(e.inserted) + '/' + QByteArray::number(e.length);
    return out + (j.saving ? " save" : "") + (j.damaged ? " damaged" : "");
}

// Leaves out `damaged`: a journal read from cut or broken bytes may have it set, while its
// rewritten copy must not, which the caller checks separately.
bool same(const platform::Journal& a, const platform::Journal& b) {
    return a.pagePath == b.pagePath && a.processId == b.processId &&
           a.processStart == b.processStart && a.codePage == b.codePage && a.bom == b.bom &&
           a.lfLineEnds == b.lfLineEnds && a.content == b.content && a.pageStamp == b.pageStamp &&
           a.base == b.base && a.baseSize == b.baseSize && a.baseHash == b.baseHash &&
           a.body == b.body && a.log == b.log && a.saving == b.saving;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<platform::Journal> read = platform::parseJournal(bytes);
    // Refusing bytes that are no journal is a valid result, so the input ends here.
    if (!read)
        return 0;
    const std::optional<platform::Journal> again =
        platform::parseJournal(platform::journalBytes(*read));
    // The detail is built for every input, even when the property holds, so `again` is tested
    // before it is described.
    fuzz::check(again && !again->damaged && same(*read, *again),
                "a journal written from what was read reads back as it",
                "read   " + described(*read) + "\nagain  " +
                    (again ? described(*again) : QByteArray("(none)")));
    // The log's lengths are compared with QString's size, so they count UTF-16 units, not the
    // body's UTF-8 bytes: one U+3042 counts 1, not 3. A log that does not fit is accepted, and an
    // empty one has no last() to compare.
    QString text = QString::fromUtf8(read->body);
    if (platform::applyLog(text, read->log) && !read->log.isEmpty())
        fuzz::check(text.size() == read->log.last().length, "a log that fits ends at its length",
                    described(*read));
    return 0;
}
