#include "document/TextFile.h"

#include "platform/CodePage.h"
#include "platform/SafeFile.h"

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
