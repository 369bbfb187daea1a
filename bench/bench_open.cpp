// Opening a page: reading, decoding and finding its lines (readDocument), then the box set to the
// text and drawn, for 10 MB and 100 MB pages in UTF-8, Shift_JIS and EUC-JP (the legacy ones
// declared by a meta) and a 10 MB page with LF line ends; beside each, the machine's floor in the
// same run: reading the file through (as cat does), decoding it with Qt (UTF-8) or iconv into
// a new string, and a plain loop over its bytes; and the page read whole, decoded, then made the
// editor's text, as a file the one-pass reader declines is read. Medians; every large block of
// memory is fresh, as in a program just started. `bench_open FILE...` opens those files instead.
#include "BigPage.h"
#include "document/TextFile.h"
#include "editbox/EditBox.h"
#include "encoding/CodePage.h"
#include "encoding/TextEncoding.h"
#include "Floor.h"
#include "platform/SafeFile.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

struct Page {
    QByteArray name;
    QByteArray bytes;
    const char* iconvName; // how iconv names its encoding; nullptr for UTF-8
};

QByteArray repeated(const QByteArray& bytes, int times) {
    QByteArray out;
    out.reserve(bytes.size() * times);
    for (int i = 0; i < times; ++i)
        out += bytes;
    return out;
}

// The big page with a meta naming its charset, in that encoding.
QByteArray declared(const QByteArray& utf8, const QByteArray& charset, const QByteArray& codePage) {
    const QString text = QStringLiteral("<meta charset=\"%1\">\r\n").arg(QLatin1String(charset)) +
                         QString::fromUtf8(utf8);
    return encodings::encode(text, codePage).bytes;
}

std::vector<Page> builtInPages() {
    const QByteArray utf8 = bigPage();
    const QByteArray sjis = declared(utf8, "Shift_JIS", "windows-31j");
    const QByteArray euc = declared(utf8, "EUC-JP", "EUC-JP");
    QByteArray lf = utf8;
    lf.replace("\r\n", "\n");
    return {
        {"10 MB UTF-8", utf8, nullptr},
        {"10 MB Shift_JIS", sjis, "CP932"},
        {"10 MB EUC-JP", euc, "EUC-JP-MS"},
        {"10 MB UTF-8, LF", lf, nullptr},
        {"100 MB UTF-8", repeated(utf8, 10), nullptr},
        {"100 MB Shift_JIS", repeated(sjis, 10), "CP932"},
        {"100 MB EUC-JP", repeated(euc, 10), "EUC-JP-MS"},
    };
}

const char* iconvNameOf(const QByteArray& codePage) {
    if (codePage == "windows-31j")
        return "CP932";
    if (codePage == "EUC-JP")
        return "EUC-JP-MS";
    return nullptr;
}

} // namespace

int main(int argc, char* argv[]) {
    machine::freshMemory();
    QApplication app(argc, argv);
    const QStringList files = app.arguments().mid(1);
    QTemporaryDir dir;
    encodings::decode("\x82\xa0", "windows-31j"); // the tables, once
    encodings::decode("\xa4\xa2", "EUC-JP");

    editbox::EditBox box;
    box.resize(1000, 700);
    box.show();
    QCoreApplication::processEvents();

    std::vector<std::pair<QByteArray, QString>> opened; // name, path
    std::vector<const char*> iconvNames;
    if (files.isEmpty()) {
        for (const Page& page : builtInPages()) {
            const QString path = dir.filePath(QString::fromLatin1(page.name).replace(u' ', u'_'));
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly) || f.write(page.bytes) != page.bytes.size())
                return 1;
            opened.emplace_back(page.name, path);
            iconvNames.push_back(page.iconvName);
        }
    } else {
        for (const QString& path : files) {
            opened.emplace_back(QFile::encodeName(QFileInfo(path).fileName()), path);
            iconvNames.push_back(nullptr); // found from what it reads as, below
        }
    }

    std::printf("%-18s %9s | %6s %7s %6s %7s | %7s %6s | %7s %6s | %7s\n", "page", "bytes", "read",
                "decode", "loop", "floor", "read+", "ratio", "drawn", "ratio", "whole");
    std::printf("%-18s %9s | %6s %7s %6s %7s | %7s %6s | %7s %6s | %7s\n", "", "", "", "", "", "",
                "lines", "", "", "", "");
    for (size_t i = 0; i < opened.size(); ++i) {
        const auto& [name, path] = opened[i];
        const QByteArray file = QFile::encodeName(path);
        const QByteArray bytes = machine::readFile(file);
        const int runs = bytes.size() > 50'000'000 ? 5 : 9;
        ReadDocument probe;
        if (!readDocument(path, probe)) {
            std::printf("%-18s cannot be read\n", name.constData());
            continue;
        }
        const char* iconvName =
            iconvNames[i] ? iconvNames[i] : iconvNameOf(probe.encoding.codePage);
        probe = ReadDocument();

        const double read =
            machine::median(runs, [&] { machine::keep(machine::readThrough(file)); });
        const double decode =
            machine::median(runs, [&] { machine::keep(machine::decode(bytes, iconvName)); });
        const double loop =
            machine::median(runs, [&] { machine::keep(machine::countLines(bytes)); });
        const double floorMs = read + decode + loop;
        const double ours = machine::median(runs, [&] {
            ReadDocument r;
            readDocument(path, r);
        });
        const double drawn = machine::median(runs, [&] {
            ReadDocument r;
            readDocument(path, r);
            if (r.breaksKnown)
                box.setText(r.editorText, std::move(r.breaks));
            else
                box.setText(r.editorText);
            box.viewport()->repaint();
        });
        box.setText(QString());
        const double whole = machine::median(runs, [&] {
            QByteArray all;
            platform::readWholeFile(path, all);
            encodings::DetectedText d = encodings::decodeDetected(all, encodings::systemCodePage());
            all = QByteArray();
            const LineEnds ends = lineEndsOf(d.text);
            machine::keep(joinLoadedLines(std::move(d.text), ends).size());
        });
        std::printf("%-18s %9lld | %6.1f %7.1f %6.1f %7.1f | %7.1f %6.2f | %7.1f %6.2f | %7.1f\n",
                    name.constData(), static_cast<long long>(bytes.size()), read, decode, loop,
                    floorMs, ours, ours / floorMs, drawn, drawn / floorMs, whole);
    }
    std::printf("ms, medians; floor = read through + decode (Qt's UTF-8, iconv) + a loop over the "
                "bytes; read+lines = readDocument; drawn = readDocument, the box set and drawn; "
                "whole = read whole, detected and decoded, made the editor's text\n");
    return 0;
}
