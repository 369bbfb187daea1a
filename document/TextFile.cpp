#include "document/TextFile.h"

#include "encoding/CharacterReferences.h"
#include "encoding/CodePage.h"
#include "encoding/EditorTextReader.h"
#include "platform/FileBlocks.h"
#include "platform/PathCheck.h"
#include "platform/SafeFile.h"
#include "platform/TextHelpers.h"

#include <algorithm>
#include <optional>
#include <QList>
#include <utility>

LineEnds lineEndsOf(const QString& content) {
    const QStringView view(content);
    return view.contains(u'\n') && !view.contains(u'\r') ? LineEnds::Lf : LineEnds::CrLf;
}

QString joinLoadedLines(QString content, LineEnds lineEnds) {
    // The character that ends a line alone: CR, or for an LF page LF. It grows into CR LF and
    // the last line may gain one: size the buffer for that.
    const char16_t end = lineEnds == LineEnds::Lf ? u'\n' : u'\r';
    // A file whose every CR is part of a CR LF is already the editor text, but perhaps for the
    // last line end: the content is kept instead of copied, so a large page is not held twice.
    if (lineEnds == LineEnds::CrLf &&
        QStringView(content).count(u'\r') == QStringView(content).count(u"\r\n")) {
        if (!content.isEmpty() && !content.endsWith(u"\r\n"))
            content += QStringLiteral("\r\n");
        return content;
    }
    const qsizetype n = content.size();
    const QChar* in = content.constData();
    QString out(n + QStringView(content).count(QChar(end)) + 2, Qt::Uninitialized);
    QChar* d = out.data();
    qsizetype o = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (in[i] == end) {
            d[o++] = u'\r';
            d[o++] = u'\n';
            if (end == u'\r' && i + 1 < n && in[i + 1] == u'\n')
                ++i;
        } else {
            d[o++] = in[i];
        }
    }
    if (n > 0 && in[n - 1] != end && !content.endsWith(u"\r\n")) {
        d[o++] = u'\r';
        d[o++] = u'\n';
    }
    out.truncate(o);
    return out;
}

QString textToWrite(const QString& editorText, LineEnds lineEnds) {
    QString text = editorText;
    if (!text.isEmpty() && !text.endsWith(u"\r\n"))
        text += QStringLiteral("\r\n");
    if (lineEnds == LineEnds::Lf)
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

encodings::TextEncoding newDocumentEncoding() {
    return {encodings::systemCodePage(), false};
}

namespace {

// Big enough that the system calls do not count, small enough that a block's text is still in
// the cache when its line ends are made.
constexpr qsizetype kReadBlock = 128 * 1024;

// Reads the document in one pass (EditorTextReader). Nothing when the reader declines the file:
// the caller reads it whole.
std::optional<platform::IoResult> readInOnePass(const QString& path, const QString& tooLarge,
                                                ReadDocument& out) {
    platform::FileBlocks file;
    if (const platform::IoResult r = file.open(path); !r)
        return r;
    encodings::EditorTextReader reader(encodings::systemCodePage(), qsizetype(file.size()));
    QByteArray block(kReadBlock, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        qsizetype got = 0;
        if (const platform::IoResult r = file.read(block.data(), block.size(), got); !r)
            return r;
        total += got;
        if (total > kLargestDocument) // it grew meanwhile
            return platform::IoResult::failure(tooLarge);
        switch (reader.feed(QByteArrayView(block.constData(), got), got < block.size())) {
        case encodings::EditorTextReader::Step::More:
            break;
        case encodings::EditorTextReader::Step::Again:
            if (const platform::IoResult r = file.rewind(); !r)
                return r;
            total = 0;
            break;
        case encodings::EditorTextReader::Step::Declined:
            return std::nullopt;
        case encodings::EditorTextReader::Step::Done: {
            encodings::EditorText read = reader.take();
            out.editorText = std::move(read.text);
            out.breaks = std::move(read.breaks);
            out.breaksKnown = true;
            out.lineEnds = read.lineEnds;
            out.encoding = std::move(read.encoding);
            return platform::IoResult::success();
        }
        }
    }
}

} // namespace

platform::IoResult readDocument(const QString& path, ReadDocument& out,
                                const QByteArray& codePage) {
    if (const platform::IoResult r = platform::checkRepresentable(path); !r)
        return r;
    // Stamped before the read: a change made while it reads shows at the next save.
    platform::FileStamp stamp;
    if (const platform::IoResult r = platform::readFileStamp(path, stamp); !r)
        return r;
    if (!stamp.regular)
        return platform::IoResult::failure(
            QStringLiteral("通常のファイルではありません (フォルダ、デバイスなど)"));
    const QString tooLarge = QStringLiteral("ファイルが大きすぎます (開けるのは %1 MB まで)")
                                 .arg(kLargestDocument >> 20);
    if (stamp.size > kLargestDocument)
        return platform::IoResult::failure(tooLarge);
    // A page read in the encoding the user chose is read whole, in that one.
    if (codePage.isEmpty())
        if (const std::optional<platform::IoResult> r = readInOnePass(path, tooLarge, out)) {
            if (*r)
                out.stamp = stamp;
            return *r;
        }
    QByteArray bytes;
    if (const platform::IoResult r = platform::readWholeFile(path, bytes, kLargestDocument); !r)
        return r;
    if (bytes.size() > kLargestDocument) // it grew, or was replaced by a device, meanwhile
        return platform::IoResult::failure(tooLarge);
    encodings::DetectedText detected =
        codePage.isEmpty() ? encodings::decodePage(bytes, encodings::systemCodePage())
                           : encodings::decodeAs(bytes, codePage);
    if (!detected.ok && !codePage.isEmpty())
        return platform::IoResult::failure(QStringLiteral("%1 バイト目が %2 として読めません")
                                               .arg(detected.errorOffset + 1)
                                               .arg(encodings::encodingDisplayName(codePage)));
    if (!detected.ok)
        return platform::IoResult::failure(
            QStringLiteral("%1 バイト目が UTF-8、Shift_JIS、EUC-JP のどれとしても読めません")
                .arg(detected.errorOffset + 1));
    out.lineEnds = lineEndsOf(detected.text);
    bytes = QByteArray(); // the text is decoded: only it is needed from here on
    out.editorText = joinLoadedLines(std::move(detected.text), out.lineEnds);
    out.encoding = detected.encoding;
    out.stamp = stamp;
    return platform::IoResult::success();
}

platform::IoResult writeDocument(const QString& path, const QString& editorText,
                                 const encodings::TextEncoding& encoding, LineEnds lineEnds,
                                 const ReferenceQuestion& useReferences) {
    if (const platform::IoResult r = platform::checkRepresentable(path); !r)
        return r;
    QString text = textToWrite(editorText, lineEnds);
    encodings::Encoded encoded = encodings::encodeFile(text, encoding, encodings::systemCodePage());
    if (!encoded.ok && !encoded.uncertain && !encoded.readsOtherwise) {
        // Characters the encoding cannot hold: as references where HTML reads them, when the
        // user agrees; else the first one that cannot be written so is named.
        const UnencodableText found = findUnencodable(text, encoding.codePage);
        if (found.refused >= 0) {
            encoded.errorIndex = found.refused;
        } else if (!found.positions.isEmpty() && useReferences) {
            if (!useReferences(referenceQuestion(text, found, encoding.codePage, lineEnds)))
                return platform::IoResult::declinedByUser();
            text = encodings::withCharacterReferences(text, found.positions);
            encoded = encodings::encodeFile(text, encoding, encodings::systemCodePage());
        }
    }
    if (encoded.uncertain)
        return platform::IoResult::failure(
            QStringLiteral(
                "このページには文字コードの宣言がなく、Shift_JIS としても EUC-JP としても"
                "読めるため、日本語を書き加えると二つの文字コードが混ざるおそれがあります。"
                "保存しません。\r\n<meta charset=\"%1\"> のように文字コードを宣言して"
                "ください")
                .arg(encodings::encodingDisplayName(encoding.codePage)));
    if (encoded.readsOtherwise) {
        const QString name = encodings::encodingDisplayName(encoding.codePage);
        if (encoded.readsAs.isEmpty())
            return platform::IoResult::failure(
                QStringLiteral("保存するとどの文字コードとしても読めないファイルになるため、"
                               "保存しません"));
        return platform::IoResult::failure(
            QStringLiteral("保存するとこのページは %1 ではなく %2 として読まれ、別の文字に"
                           "変わるため、保存しません。\r\n<meta charset=\"%1\"> を書き加えると"
                           "保存できます")
                .arg(name, encodings::encodingDisplayName(encoded.readsAs)));
    }
    if (!encoded.ok) {
        const qsizetype at = std::clamp<qsizetype>(encoded.errorIndex, 0, text.size() - 1);
        const qsizetype line = lineOfCharacter(text, at, lineEnds);
        return platform::IoResult::failure(
            QStringLiteral("%1 行目の%2\r\nこの文字は %3 で保存できません")
                .arg(line)
                .arg(encodings::unencodableCharacterText(text, at))
                .arg(encodings::encodingDisplayName(encoding.codePage)));
    }
    return platform::writeFileSafely(path, encoded.bytes);
}

std::optional<QByteArray> documentBytes(const QString& editorText,
                                        const encodings::TextEncoding& encoding,
                                        LineEnds lineEnds) {
    const encodings::Encoded encoded = encodings::encodeFile(textToWrite(editorText, lineEnds),
                                                             encoding, encodings::systemCodePage());
    if (!encoded.ok || encoded.uncertain || encoded.readsOtherwise)
        return std::nullopt;
    return encoded.bytes;
}
