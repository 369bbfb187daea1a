// Reading and writing a 10 MB page in Shift_JIS and in EUC-JP: detection, decoding with the
// forms noted, encoding back (the first call also builds the converter tables).
#include "encoding/CodePage.h"
#include "encoding/TextEncoding.h"

#include <cstdio>
#include <QElapsedTimer>

int main() {
    QElapsedTimer t;
    t.start();
    encodings::decode(QByteArray("\x82\xa0"), "windows-31j");
    encodings::decode(QByteArray("\xa4\xa2"), "EUC-JP");
    std::printf("tables: %lld ms\n", static_cast<long long>(t.elapsed()));

    QString text;
    for (int i = 0; i < 200'000; ++i)
        text += QStringLiteral("<p class=\"line\">日本語の行、髙﨑 ﾃｷｽﾄ ") + QString::number(i) +
                QStringLiteral(" ～</p>\r\n");
    for (const QByteArray& codePage : {QByteArray("windows-31j"), QByteArray("EUC-JP")}) {
        const QByteArray bytes = encodings::encode(text, codePage).bytes;
        t.start();
        const encodings::DetectedText d = encodings::decodeDetected(bytes, "UTF-8");
        const qint64 read = t.elapsed();
        t.start();
        const encodings::Encoded e = encodings::encodeAs(d.text, d.encoding);
        std::printf("%s, %lld bytes: detect and decode %lld ms (%s), encode %lld ms, %s\n",
                    codePage.constData(), static_cast<long long>(bytes.size()),
                    static_cast<long long>(read), d.encoding.codePage.constData(),
                    static_cast<long long>(t.elapsed()),
                    e.bytes == bytes ? "same bytes" : "bytes differ");
    }
    return 0;
}
