#include "document/TextFile.h"

#include "platform/CodePage.h"
#include "platform/EditBox.h"
#include "platform/SafeFile.h"

#include <algorithm>
#include <QList>

QString joinLoadedLines(const QString& content) {
    // A lone CR grows into CR LF and the last line may gain one: size the buffer for that.
    const qsizetype n = content.size();
    const QChar* in = content.constData();
    QString out(n + QStringView(content).count(u'\r') + 2, Qt::Uninitialized);
    QChar* d = out.data();
    qsizetype o = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (in[i] == u'\r') {
            d[o++] = u'\r';
            d[o++] = u'\n';
            if (i + 1 < n && in[i + 1] == u'\n')
                ++i;
        } else {
            d[o++] = in[i];
        }
    }
    if (n > 0 && in[n - 1] != u'\r' && !content.endsWith(u"\r\n")) {
        d[o++] = u'\r';
        d[o++] = u'\n';
    }
    out.truncate(o);
    return out;
}

QString textToWrite(const QString& editorText) {
    if (editorText.isEmpty() || editorText.endsWith(u"\r\n"))
        return editorText;
    return editorText + QStringLiteral("\r\n");
}

platform::TextEncoding newDocumentEncoding() {
    return {platform::systemCodePage(), false};
}

platform::IoResult readDocument(const QString& path, QString& editorText,
                                platform::TextEncoding& encoding) {
    QByteArray bytes;
    if (const platform::IoResult r = platform::readWholeFile(path, bytes); !r)
        return r;
    const platform::DetectedText detected =
        platform::decodeDetected(bytes, platform::systemCodePage());
    if (!detected.ok)
        return platform::IoResult::failure(
            QStringLiteral("%1 バイト目が UTF-8、Shift_JIS、EUC-JP のどれとしても読めません")
                .arg(detected.errorOffset + 1));
    if (platform::EditBox::holdsStandIn(detected.text))
        return platform::IoResult::failure(
            QStringLiteral("編集できない文字 (U+FDD2〜U+FDD6) "
                           "が含まれています。保存すると別の文字に変わるため開きません"));
    editorText = joinLoadedLines(detected.text);
    encoding = detected.encoding;
    return platform::IoResult::success();
}

platform::IoResult writeDocument(const QString& path, const QString& editorText,
                                 const platform::TextEncoding& encoding) {
    const QString text = textToWrite(editorText);
    const platform::Encoded encoded = platform::encodeAs(text, encoding);
    if (!encoded.ok) {
        const qsizetype at = std::clamp<qsizetype>(encoded.errorIndex, 0, text.size() - 1);
        const qsizetype line = QStringView(text).left(at).count(u"\r\n") + 1;
        const QString ch = at + 1 < text.size() && text.at(at).isHighSurrogate() ? text.mid(at, 2)
                                                                                 : text.mid(at, 1);
        return platform::IoResult::failure(
            QStringLiteral("%1 行目の「%2」(U+%3)\r\nこの文字は %4 で保存できません")
                .arg(line)
                .arg(ch)
                .arg(ch.toUcs4().value(0), 4, 16, QLatin1Char('0'))
                .arg(platform::encodingDisplayName(encoding.codePage)));
    }
    return platform::writeFileSafely(path, encoded.bytes);
}
