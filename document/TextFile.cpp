#include "document/TextFile.h"

#include "encoding/CodePage.h"
#include "platform/PathCheck.h"
#include "platform/SafeFile.h"
#include "platform/TextHelpers.h"

#include <algorithm>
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

platform::IoResult readDocument(const QString& path, ReadDocument& out) {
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
    QByteArray bytes;
    if (const platform::IoResult r = platform::readWholeFile(path, bytes, kLargestDocument); !r)
        return r;
    if (bytes.size() > kLargestDocument) // it grew, or was replaced by a device, meanwhile
        return platform::IoResult::failure(tooLarge);
    encodings::DetectedText detected =
        encodings::decodeDetected(bytes, encodings::systemCodePage());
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
                                 const encodings::TextEncoding& encoding, LineEnds lineEnds) {
    if (const platform::IoResult r = platform::checkRepresentable(path); !r)
        return r;
    const QString text = textToWrite(editorText, lineEnds);
    const encodings::Encoded encoded =
        encodings::encodeFile(text, encoding, encodings::systemCodePage());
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
        const QStringView before = QStringView(text).left(at);
        const qsizetype line =
            (lineEnds == LineEnds::Lf ? before.count(u'\n') : before.count(u"\r\n")) + 1;
        const QString ch = at + 1 < text.size() && text.at(at).isHighSurrogate() ? text.mid(at, 2)
                                                                                 : text.mid(at, 1);
        return platform::IoResult::failure(
            QStringLiteral("%1 行目の「%2」(U+%3)\r\nこの文字は %4 で保存できません")
                .arg(line)
                .arg(ch)
                .arg(QString::number(ch.toUcs4().value(0), 16).toUpper().rightJustified(4, u'0'))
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
