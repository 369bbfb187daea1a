#pragma once

#include "encoding/JapaneseCodePage.h"
#include "encoding/LineEnds.h"
#include "encoding/TextEncoding.h"
#include "encoding/Utf8.h"

#include <memory>
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <vector>

namespace encodings {

// A document's text in the editor's form, each line followed by CR LF, with where each of those
// CR LFs starts.
struct EditorText {
    QString text;
    std::vector<quint32> breaks;
    LineEnds lineEnds = LineEnds::CrLf;
    TextEncoding encoding;
};

// Reads a file given a block at a time into the editor's text in one pass: each block is
// decoded into the text and, while it is still in the cache, its line ends are found, made
// CR LF and noted. A page whose line ends are CR LF already is decoded in place and never moved.
//
// It reads what decodeDetected reads as UTF-8 (after a byte-order mark, or valid UTF-8) or in
// the Japanese encoding a meta names, and makes it what joinLoadedLines makes of it. Anything
// else it declines, and the file is read whole: UTF-16, a NUL without a mark, Shift_JIS or
// EUC-JP without a meta, bytes a meta's encoding does not read, a character in two forms.
class EditorTextReader {
public:
    enum class Step {
        More,     // the next block, please
        Again,    // the blocks again from the file's start
        Done,     // the text is read: take it
        Declined, // read the file whole instead
    };

    static constexpr qsizetype kHead = 4096; // where a meta must stand

    // `sizeHint`: the file's size as its status gives it. The first block must hold the first
    // `head` bytes of the file (or all of it), where its marks and its meta are; tests make it
    // small to cut short texts anywhere.
    EditorTextReader(QByteArray systemPage, qsizetype sizeHint, qsizetype head = kHead);

    // The next block of the file, `last` for the final one.
    Step feed(QByteArrayView block, bool last);
    EditorText take();

private:
    enum class Mode { Start, Utf8, MarkedUtf8, Meta };
    struct Insert {
        qsizetype at; // the unit goes before what stands there
        char16_t unit;
    };

    bool reserve(qsizetype units);
    bool lineEnds(qsizetype blockStart, bool last);
    qsizetype firstCr(qsizetype& at, qsizetype& end, qsizetype& stop);
    bool putInserts(qsizetype& end);
    Step finish();

    QByteArray systemPage_;
    qsizetype sizeHint_ = 0;
    qsizetype head_ = kHead;
    Mode mode_ = Mode::Start;
    QByteArray meta_;
    Utf8Decoder utf8_;
    std::unique_ptr<JapaneseDecoder> legacy_;

    QString text_; // sized to its capacity; length_ units are the text
    qsizetype length_ = 0;
    qsizetype settled_ = 0; // units whose line ends are made
    std::vector<quint32> breaks_;
    std::vector<quint32> marks_; // the CRs, LFs and NULs of the block, as the decoder notes them
    std::vector<Insert> inserts_;
    bool pendingCr_ = false; // the block before ended with a CR, at settled_
    bool noCr_ = true;       // no CR yet: an LF page, if it has LFs
    bool sawLf_ = false;
};

} // namespace encodings
