#pragma once

#include "editbox/TextStore.h"
#include "encoding/FileEncoder.h"
#include "encoding/LineEnds.h"
#include "platform/SafeFile.h"

// The editor's text as its file holds it (textToWrite, encodeAs), made from the store's chunks a
// piece at a time as a write takes them, with no copy of the whole text or of its bytes. The
// pieces are refused, for encodeFile to judge the whole text, when a character cannot be held
// or the bytes may read back otherwise (FileEncoder::readsBackSurely).
class DocumentBytes final : public platform::WriteSource {
public:
    DocumentBytes(const editbox::TextStore& store, const encodings::TextEncoding& encoding,
                  LineEnds lineEnds);

    bool next(QByteArray& buffer) override;
    platform::IoResult complete() override;
    void restart() override;
    // Whether complete() refused the pieces.
    bool refused() const { return refused_; }

private:
    void addChunk(qsizetype i, QByteArray& buffer);

    const editbox::TextStore& store_;
    encodings::TextEncoding encoding_;
    LineEnds lineEnds_;
    encodings::FileEncoder encoder_;
    QString lfText_; // a chunk of an LF page with its LFs back
    qsizetype chunk_ = 0;
    bool done_ = false;
    bool failed_ = false;
    bool refused_ = false;
};
