// Pasting 5 MB of a page (CR LF lines, then the same with LF lines) at the end of a small page:
// the clipboard's text taken (Qt decoding its UTF-8), made the box's CR LF text, put in and
// drawn; beside it, the machine's floor in the same run: Qt decoding the same bytes. Medians.
#include "BigPage.h"
#include "editbox/Clipboard.h"
#include "editbox/EditBox.h"
#include "Floor.h"
#include "platform/Clipboard.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

#include <cstdio>

namespace {

// The system clipboard, as the window hands it to the box.
class SystemClipboard final : public editbox::Clipboard {
public:
    QString text() const override { return service_.text(); }
    void setText(const QString& text) override { service_.setText(text); }

private:
    platform::QtClipboard service_;
};

QString smallPage() {
    QString s;
    while (s.size() < 2000)
        s += QStringLiteral("<p>A small page, 日本語も少し。</p>\r\n");
    return s;
}

// Puts the bytes on the clipboard as another program offers them: UTF-8 plain text.
void offer(const QByteArray& bytes) {
    auto* data = new QMimeData;
    data->setData(QStringLiteral("text/plain;charset=utf-8"), bytes);
    QGuiApplication::clipboard()->setMimeData(data);
}

} // namespace

int main(int argc, char* argv[]) {
    machine::freshMemory();
    QApplication app(argc, argv);
    SystemClipboard clipboard;
    editbox::EditBox box;
    box.setClipboard(&clipboard);
    box.resize(1000, 700);
    box.show();
    QCoreApplication::processEvents();

    QByteArray crlf = bigPage().left(5'000'000);
    QByteArray lf = crlf;
    lf.replace("\r\n", "\n");
    std::printf("%-14s %9s | %7s %6s %7s | %7s %7s %7s %7s %6s\n", "paste", "bytes", "decode",
                "loop", "floor", "take", "model", "put in", "paste", "ratio");
    for (const auto& [name, bytes] : {std::pair("5 MB, CR LF", crlf), std::pair("5 MB, LF", lf)}) {
        constexpr int runs = 9;
        offer(bytes);
        const double decode =
            machine::median(runs, [&] { machine::keep(machine::decode(bytes, nullptr)); });
        const double loop =
            machine::median(runs, [&] { machine::keep(machine::countLines(bytes)); });
        const double take = machine::median(
            runs, [&] { machine::keep(QGuiApplication::clipboard()->text().size()); });
        const double model =
            machine::median(
                runs,
                [&] {
                    machine::keep(
                        platform::clipboardToModel(QGuiApplication::clipboard()->text()).size());
                }) -
            take;
        const QString modelText = platform::clipboardToModel(QGuiApplication::clipboard()->text());
        const auto fresh = [&box] {
            box.setText(smallPage());
            box.moveCursor(QTextCursor::End);
            box.viewport()->repaint();
        };
        const double putIn = machine::median(runs, [&] {
            fresh();
            box.setSelText(modelText);
            box.viewport()->repaint();
        });
        const double paste = machine::median(runs, [&] {
            fresh();
            box.paste();
            box.viewport()->repaint();
        });
        // Setting the small page again is part of both: it is taken off.
        const double reset = machine::median(runs, fresh);
        std::printf("%-14s %9lld | %7.1f %6.1f %7.1f | %7.1f %7.1f %7.1f %7.1f %6.2f\n", name,
                    static_cast<long long>(bytes.size()), decode, loop, decode + loop, take, model,
                    putIn - reset, paste - reset, (paste - reset) / decode);
    }
    std::printf("ms, medians; floor = Qt decoding the bytes + a loop over them; take = the "
                "clipboard's text; model = made CR LF; put in = into the box and drawn; paste = "
                "all three; ratio = paste / decode\n");
    return 0;
}
