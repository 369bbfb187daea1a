#include "document/TextFile.h"

#include "platform/CodePage.h"
#include "platform/SafeFile.h"

QString joinLoadedLines(const QString& content) {
    QString out;
    out.reserve(content.size() + content.size() / 16 + 2);
    const qsizetype n = content.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = content.at(i);
        if (c == u'\r') {
            out += u"\r\n";
            if (i + 1 < n && content.at(i + 1) == u'\n')
                ++i;
        } else {
            out += c;
        }
    }
    if (!content.isEmpty() && !content.endsWith(u'\r') && !content.endsWith(u"\r\n"))
        out += u"\r\n";
    return out;
}

QString textToWrite(const QString& editorText) {
    if (editorText.isEmpty() || editorText.endsWith(u"\r\n"))
        return editorText;
    return editorText + QStringLiteral("\r\n");
}

platform::IoResult readDocument(const QString& path, QString& editorText) {
    QByteArray bytes;
    if (const platform::IoResult r = platform::readWholeFile(path, bytes); !r)
        return r;
    const QByteArray codePage = platform::systemCodePage();
    const platform::Decoded decoded = platform::decode(bytes, codePage);
    if (!decoded.ok)
        return platform::IoResult::failure(
            QStringLiteral("%1 バイト目が文字コード %2 として読めません")
                .arg(decoded.errorOffset + 1)
                .arg(QString::fromLatin1(codePage)));
    editorText = joinLoadedLines(decoded.text);
    return platform::IoResult::success();
}

platform::IoResult writeDocument(const QString& path, const QString& editorText) {
    const QString text = textToWrite(editorText);
    const QByteArray codePage = platform::systemCodePage();
    const platform::Encoded encoded = platform::encode(text, codePage);
    if (!encoded.ok) {
        const qsizetype at = encoded.errorIndex;
        const qsizetype line = text.left(at).count(u"\r\n") + 1;
        const QString ch = at + 1 < text.size() && text.at(at).isHighSurrogate() ? text.mid(at, 2)
                                                                                 : text.mid(at, 1);
        return platform::IoResult::failure(
            QStringLiteral("%1 行目の文字「%2」は %3 で保存できません")
                .arg(line)
                .arg(ch)
                .arg(QString::fromLatin1(codePage)));
    }
    return platform::writeFileSafely(path, encoded.bytes);
}
