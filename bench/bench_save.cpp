// Saving a 10 MB page after one edit, in UTF-8, Shift_JIS and EUC-JP (declared by a meta) and
// with LF line ends: writeDocument from the box's chunks, synced to disk with its folder, and
// the whole text encoded and read back as every save did before; beside them, the machine's
// floor in the same run: encoding the text with Qt (UTF-8) or iconv, and writing the bytes to a
// new file with one sync, as `dd conv=fsync` does. Medians.
#include "BigPage.h"
#include "document/TextFile.h"
#include "editbox/EditBox.h"
#include "encoding/CodePage.h"
#include "Floor.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

struct Page {
    const char* name;
    QByteArray bytes;
    const char* iconvName; // nullptr for UTF-8
};

QByteArray declared(const QByteArray& utf8, const QByteArray& charset, const QByteArray& codePage) {
    const QString text = QStringLiteral("<meta charset=\"%1\">\r\n").arg(QLatin1String(charset)) +
                         QString::fromUtf8(utf8);
    return encodings::encode(text, codePage).bytes;
}

} // namespace

int main(int argc, char* argv[]) {
    machine::freshMemory();
    QApplication app(argc, argv);
    QTemporaryDir dir;
    encodings::decode("\x82\xa0", "windows-31j"); // the tables, once
    encodings::decode("\xa4\xa2", "EUC-JP");

    const QByteArray utf8 = bigPage();
    QByteArray lf = utf8;
    lf.replace("\r\n", "\n");
    const Page pages[] = {
        {"10 MB UTF-8", utf8, nullptr},
        {"10 MB Shift_JIS", declared(utf8, "Shift_JIS", "windows-31j"), "CP932"},
        {"10 MB EUC-JP", declared(utf8, "EUC-JP", "EUC-JP"), "EUC-JP-MS"},
        {"10 MB UTF-8, LF", lf, nullptr},
    };

    editbox::EditBox box;
    std::printf("%-16s %9s | %6s %7s %7s | %7s %6s | %7s %6s\n", "save", "bytes", "encode", "write",
                "floor", "save", "ratio", "before", "ratio");
    for (const Page& page : pages) {
        const QString path = dir.filePath(QStringLiteral("page.html"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(page.bytes) != page.bytes.size())
            return 1;
        f.close();
        ReadDocument read;
        if (!readDocument(path, read))
            return 1;
        box.setText(read.editorText, std::move(read.breaks));
        box.moveCursor(QTextCursor::End);
        box.setSelText(QStringLiteral("x"));
        const QString text = box.text();
        constexpr int runs = 9;

        const double encode = machine::median(runs, [&] {
            machine::keep(
                page.iconvName
                    ? machine::iconvConvert(
                          QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2),
                          page.iconvName, "UTF-16LE")
                          .size()
                    : text.toUtf8().size());
        });
        const QByteArray copy = QFile::encodeName(dir.filePath(QStringLiteral("copy.html")));
        const double write =
            machine::median(runs, [&] { machine::keep(machine::writeSynced(copy, page.bytes)); });
        const double floorMs = encode + write;
        bool ok = true;
        const double save = machine::median(runs, [&] {
            ok = ok && writeDocument(path, box.textStore(), read.encoding, read.lineEnds).ok;
        });
        const double before = machine::median(runs, [&] {
            ok = ok && writeDocument(path, box.text(), read.encoding, read.lineEnds).ok;
        });
        std::printf("%-16s %9lld | %6.1f %7.1f %7.1f | %7.1f %6.2f | %7.1f %6.2f%s\n", page.name,
                    static_cast<long long>(page.bytes.size()), encode, write, floorMs, save,
                    save / floorMs, before, before / floorMs, ok ? "" : "  (a save failed)");
    }
    std::printf("ms, medians; floor = encoding the text (Qt, iconv) + writing and syncing the "
                "bytes; save = writeDocument from the box's chunks (two syncs: the file, its "
                "folder); before = the whole text encoded and read back, then written\n");
    return 0;
}
