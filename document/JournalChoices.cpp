#include "document/JournalChoices.h"

#include "document/TextFile.h"
#include "encoding/CodePage.h"
#include "platform/SafeFile.h"

#include <algorithm>

PageOnDisk readPageOnDisk(const QString& path) {
    PageOnDisk page;
    if (path.isEmpty() || !platform::readFileStamp(path, page.stamp))
        return page;
    page.exists = true;
    if (!page.stamp.regular || page.stamp.size > kLargestDocument ||
        !platform::readWholeFile(path, page.bytes, kLargestDocument))
        page.bytes.clear();
    ReadDocument read;
    const platform::IoResult r = readDocument(path, read);
    page.readable = r.ok;
    page.readFailure = r.reason;
    if (r) {
        page.text = std::move(read.editorText);
        page.encoding = read.encoding;
        page.lineEnds = read.lineEnds;
    }
    return page;
}

bool readsBackAs(const editbox::TextStore& text, LineEnds lineEnds) {
    const qsizetype size = text.size();
    if (size == 0)
        return true;
    if (size < 2 || text.at(size - 2) != u'\r' || text.at(size - 1) != u'\n')
        return false; // a save adds the line end
    // Reading makes every lone CR (and in an LF page every lone LF) a line end. The chunks are
    // read in place; a neighbour in the next or the previous chunk is asked of the store.
    const char16_t end = lineEnds == LineEnds::Lf ? u'\n' : u'\r';
    for (qsizetype c = 0; c < text.chunkCount(); ++c) {
        const QStringView chunk = text.chunkText(c);
        const qsizetype start = text.chunkStart(c);
        for (qsizetype i = chunk.indexOf(QChar(end)); i >= 0;
             i = chunk.indexOf(QChar(end), i + 1)) {
            bool paired;
            if (end == u'\r')
                paired = i + 1 < chunk.size()
                             ? chunk[i + 1] == u'\n'
                             : start + i + 1 < size && text.at(start + i + 1) == u'\n';
            else
                paired = i > 0 ? chunk[i - 1] == u'\r' : start > 0 && text.at(start - 1) == u'\r';
            if (!paired)
                return false;
        }
    }
    return true;
}

namespace {

bool isCopy(const platform::Journal& j) {
    return j.content == platform::Journal::Content::Bytes;
}

bool sameBytes(const QByteArray& bytes, qint64 size, const QByteArray& hash) {
    return bytes.size() == size && platform::contentHash(bytes) == hash;
}

// A page's bytes as the page reads them, or in the encoding the journal recorded when the
// page was read in one the user chose rather than one found.
encodings::DetectedText readBytes(const QByteArray& bytes, const platform::Journal& j) {
    encodings::DetectedText read = encodings::decodePage(bytes, encodings::systemCodePage());
    if (!read.ok || read.encoding.codePage != j.codePage) {
        encodings::DetectedText chosen = encodings::decodeAs(bytes, j.codePage);
        if (chosen.ok)
            return chosen;
    }
    return read;
}

// A page's bytes as the page reads them, with the line ends the journal recorded.
bool decodePage(const QByteArray& bytes, const platform::Journal& j, JournalChoice& out) {
    const encodings::DetectedText read = readBytes(bytes, j);
    if (!read.ok)
        return false;
    out.lineEnds = j.lfLineEnds ? LineEnds::Lf : LineEnds::CrLf;
    out.text = joinLoadedLines(read.text, out.lineEnds);
    out.encoding = read.encoding.codePage == j.codePage && read.encoding.bom == j.bom
                       ? read.encoding
                       : encodings::TextEncoding(j.codePage, j.bom);
    return true;
}

JournalChoice textChoice(const platform::Journal& j, const QList<platform::Journal>& found,
                         const PageOnDisk& page) {
    JournalChoice c;
    c.journal = j;
    c.damaged = j.damaged;
    c.encoding = encodings::TextEncoding(j.codePage, j.bom);
    c.lineEnds = j.lfLineEnds ? LineEnds::Lf : LineEnds::CrLf;
    if (j.base == platform::Journal::Base::Body) {
        c.text = QString::fromUtf8(j.body);
    } else {
        // The page's file as it was read: on disk still, or in the copy that a save in place
        // kept of it before it wrote over it.
        const QByteArray* base = nullptr;
        if (page.exists && sameBytes(page.bytes, j.baseSize, j.baseHash)) {
            base = &page.bytes;
            c.baseIsPage = true;
        } else {
            for (const platform::Journal& other : found)
                if (isCopy(other) && !other.damaged &&
                    sameBytes(other.body, j.baseSize, j.baseHash)) {
                    base = &other.body;
                    c.baseCopy = other.file;
                    break;
                }
        }
        if (!base || !decodePage(*base, j, c)) {
            c.lost = true;
            c.baseIsPage = false;
            return c;
        }
    }
    if (!platform::applyLog(c.text, j.log))
        c.damaged = true;
    // Changed by another program; a save cut short changed it itself, which is said apart. A
    // journal that names no stamp (the page had no file, or an earlier version wrote it) says
    // nothing of it.
    if (!j.saving && j.pageStamp)
        c.pageChanged = !page.exists || page.stamp != *j.pageStamp;
    return c;
}

// Whether the page reads as `pageText` once this editor text is saved: the same text, or the
// same but for the line end a save adds at the end.
bool readsAs(const QString& text, LineEnds lineEnds, const QString& pageText) {
    if (text == pageText)
        return true;
    return text.size() + 2 == pageText.size() && pageText.startsWith(text) &&
           joinLoadedLines(textToWrite(text, lineEnds), lineEnds) == pageText;
}

JournalChoice copyChoice(const platform::Journal& j) {
    JournalChoice c;
    c.journal = j;
    c.damaged = j.damaged;
    c.lineEnds = j.lfLineEnds ? LineEnds::Lf : LineEnds::CrLf;
    // The bytes of a file as they were before a write: read as the page would be.
    const encodings::DetectedText read = readBytes(j.body, j);
    c.text = joinLoadedLines(read.text, c.lineEnds);
    c.encoding = read.ok ? read.encoding : encodings::TextEncoding(j.codePage, j.bom);
    return c;
}

} // namespace

QList<JournalChoice> journalChoices(const QList<platform::Journal>& found, const PageOnDisk& page) {
    QList<JournalChoice> texts;
    QList<JournalChoice> copies;
    for (const platform::Journal& j : found) {
        if (isCopy(j)) {
            JournalChoice c = copyChoice(j);
            // The file holds these bytes again (or still): a save that kept them ended before
            // it wrote, or wrote them back.
            c.redundant = page.exists && page.bytes == j.body;
            copies.append(std::move(c));
            continue;
        }
        JournalChoice c = textChoice(j, found, page);
        if (c.lost) {
            // The save that the journal marks replaced the file: the page holds the text.
            c.redundant = j.saving;
        } else if (!c.damaged && page.readable && c.encoding.codePage == page.encoding.codePage &&
                   c.encoding.bom == page.encoding.bom && c.lineEnds == page.lineEnds &&
                   readsAs(c.text, c.lineEnds, page.text)) {
            c.redundant = true;
        }
        texts.append(std::move(c));
    }
    // A save in place that went through leaves its copy of the old bytes with nothing to do.
    for (const JournalChoice& t : texts)
        if (t.redundant && t.journal.saving && !t.baseCopy.isEmpty())
            for (JournalChoice& c : copies)
                if (c.journal.file == t.baseCopy)
                    c.redundant = true;
    return texts + copies;
}
