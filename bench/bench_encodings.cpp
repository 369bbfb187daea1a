// Reading and writing a 10 MB page in Shift_JIS and in EUC-JP: detection, decoding with the
// forms noted, encoding back, and encoding back with the check that the file reads back so
// (the first call also builds the converter tables).
//
// With --strings FOLDER (made by bench/japanese_strings.py): every string of its files
// converted by glibc's iconv to Shift_JIS (CP932) and EUC-JP (EUC-JP-MS), and how detection
// reads each, with no meta, on a UTF-8 system.
#include "encoding/CodePage.h"
#include "encoding/TextEncoding.h"

#include <cstdio>
#include <iconv.h>
#include <map>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>

namespace {

// The string in the charset, as glibc's iconv writes it; nothing when it cannot hold it all.
std::optional<QByteArray> iconvTo(const QByteArray& utf8, const char* charset) {
    iconv_t cd = iconv_open(charset, "UTF-8");
    if (cd == iconv_t(-1))
        return std::nullopt;
    QByteArray out(utf8.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(utf8.constData());
    size_t inLeft = size_t(utf8.size());
    char* o = out.data();
    size_t outLeft = size_t(out.size());
    const size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    if (r == size_t(-1) || inLeft != 0)
        return std::nullopt;
    out.truncate(out.size() - qsizetype(outLeft));
    return out;
}

int measureStrings(const QString& folder) {
    struct Source {
        const char* charset;
        QByteArray codePage;
    };
    const Source sources[] = {{"CP932", "windows-31j"}, {"EUC-JP-MS", "EUC-JP"}};
    for (const char* file : {"strings", "katakana", "halfwidth"}) {
        QFile f(folder + QLatin1Char('/') + QLatin1String(file));
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s/%s\n", qPrintable(folder), file);
            return 1;
        }
        const QList<QByteArray> strings = f.readAll().split('\0');
        for (const Source& source : sources) {
            int converted = 0;
            int uncertain = 0; // Shift_JIS and EUC-JP read it equally well
            std::map<QByteArray, int> readAs;
            QList<QByteArray> wrong;
            for (const QByteArray& s : strings) {
                if (s.isEmpty())
                    continue;
                const std::optional<QByteArray> bytes = iconvTo(s, source.charset);
                if (!bytes)
                    continue;
                ++converted;
                const encodings::DetectedText d = encodings::decodeDetected(*bytes, "UTF-8");
                const QByteArray as = d.ok ? d.encoding.codePage : QByteArray("unread");
                ++readAs[as];
                if (d.encoding.uncertain)
                    ++uncertain;
                if (as != source.codePage && wrong.size() < 8)
                    wrong << s;
            }
            std::printf("%s in %s: %d strings;", file, source.charset, converted);
            for (const auto& [as, count] : readAs)
                std::printf(" %s %d;", as.constData(), count);
            std::printf(" uncertain %d\n", uncertain);
            for (const QByteArray& s : std::as_const(wrong))
                std::printf("    misread: %s\n", s.left(80).constData());
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && QByteArrayView(argv[1]) == "--strings")
        return measureStrings(QString::fromLocal8Bit(argv[2]));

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
        const qint64 encoded = t.elapsed();
        t.start();
        const encodings::Encoded file = encodings::encodeFile(d.text, d.encoding, "UTF-8");
        std::printf("%s, %lld bytes: detect and decode %lld ms (%s), encode %lld ms, %s; "
                    "encode and check the file reads back %lld ms, %s\n",
                    codePage.constData(), static_cast<long long>(bytes.size()),
                    static_cast<long long>(read), d.encoding.codePage.constData(),
                    static_cast<long long>(encoded),
                    e.bytes == bytes ? "same bytes" : "bytes differ",
                    static_cast<long long>(t.elapsed()), file.ok ? "written" : "refused");
    }
    return 0;
}
