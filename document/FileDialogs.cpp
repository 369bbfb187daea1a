/*
 * Builds the filters and drop-down choices of the file dialogs, and turns the items selected there
 * back into a code page or a save format. A caller builds the choices, passes them by reference
 * through a Show function, then reads them with the matching chosen function. Only item positions
 * link the two ends, and no list is kept between them: each is built again when read. The save
 * choices must therefore be read with the same page encoding that they were built from.
 */
#include "document/FileDialogs.h"

#include "encoding/EncodingLabels.h"

QList<platform::FileFilter> openFilterList() {
    // The single pattern covers both .htm and .html.
    return {{QStringLiteral("HTMLﾌｧｲﾙ(*.html *.htm)"), QStringLiteral("*.htm*")},
            {QStringLiteral("全てのﾌｧｲﾙ(*.*)"), QStringLiteral("*.*")}};
}

QList<platform::FileFilter> saveFilterList() {
    return {{QStringLiteral("HTMLﾌｧｲﾙ(*.htm *.html)"), QStringLiteral("*.htm*")},
            {QStringLiteral("全てのﾌｧｲﾙ(*.*)"), QStringLiteral("*.*")}};
}

namespace {

const QString kEncodingLabel = QStringLiteral("文字コード(&E)");

struct SaveEncoding {
    QByteArray codePage;
    bool bom = false;
    QString listed;
};

// The encodings of the save dialog's list, with the page's own last when it is none of them;
// `own` is where the page's stands.
QList<SaveEncoding> saveEncodings(const encodings::TextEncoding& page, qsizetype& own) {
    QList<SaveEncoding> list = {
        {"UTF-8", false, QStringLiteral("UTF-8")},
        {"UTF-8", true, QStringLiteral("UTF-8 (BOM 付き)")},
        {"windows-31j", false, QStringLiteral("Shift_JIS")},
        {"EUC-JP", false, QStringLiteral("EUC-JP")},
        {"UTF-16LE", true, QStringLiteral("UTF-16 LE")},
        {"UTF-16BE", true, QStringLiteral("UTF-16 BE")},
    };
    // UTF-16 is one item with or without its mark: a page keeps its own.
    own = -1;
    // The mark tells the two UTF-8 items apart: a page with a BOM passes over item 0 and stops at
    // 1. A UTF-16LE page without one still matches item 4.
    for (qsizetype i = 0; i < list.size() && own < 0; ++i)
        if (list[i].codePage == page.codePage &&
            (list[i].bom == page.bom || page.codePage.startsWith("UTF-16")))
            own = i;
    if (own < 0) {
        // Taken before the append, so it is the new item's index: 6, after the six fixed ones.
        own = list.size();
        list.append({page.codePage, page.bom, encodings::listedNameOf(page.codePage)});
    }
    return list;
}

} // namespace

QList<platform::FileDialogChoice> openChoices() {
    // Automatic detection takes item 0, which puts each code page one place after its index in
    // readableCodePages().
    QStringList items{QStringLiteral("自動判別")};
    for (const QByteArray& codePage : encodings::readableCodePages())
        items << encodings::listedNameOf(codePage);
    return {{kEncodingLabel, items, 0}};
}

QByteArray chosenOpenCodePage(const QList<platform::FileDialogChoice>& choices) {
    const int chosen = choices.isEmpty() ? 0 : choices.first().selected;
    // Undoes that shift: item 3 is code page 2 of the list. An index past the end gives an empty
    // array, the same as automatic detection.
    return chosen <= 0 ? QByteArray() : encodings::readableCodePages().value(chosen - 1);
}

QList<platform::FileDialogChoice> saveChoices(const encodings::TextEncoding& page,
                                              LineEnds lineEnds) {
    qsizetype own = 0;
    QStringList items;
    // The call sets `own` before the first pass of the loop, so it is ready for the selection
    // below.
    for (const SaveEncoding& e : saveEncodings(page, own))
        items << e.listed;
    return {{kEncodingLabel, items, int(own)},
            {QStringLiteral("改行コード(&L)"),
             {QStringLiteral("CR LF"), QStringLiteral("LF")},
             lineEnds == LineEnds::Lf ? 1 : 0}};
}

SaveFormat chosenSaveFormat(const QList<platform::FileDialogChoice>& choices,
                            const encodings::TextEncoding& page, LineEnds lineEnds) {
    SaveFormat format{page, lineEnds};
    if (choices.size() < 2)
        return format;
    qsizetype own = 0;
    const QList<SaveEncoding> list = saveEncodings(page, own);
    const int chosen = choices[0].selected;
    // The page's own item leaves its encoding object untouched instead of making a new one from
    // the list, which would give an unmarked UTF-16 page a BOM. An index outside the list keeps it
    // too.
    if (chosen != own && chosen >= 0 && chosen < list.size())
        format.encoding = encodings::TextEncoding(list[chosen].codePage, list[chosen].bom);
    format.lineEnds = choices[1].selected == 1 ? LineEnds::Lf : LineEnds::CrLf;
    return format;
}

QString ShowOpenDialog(platform::FileDialogService& dialogs, QWidget* owner,
                       const QList<platform::FileFilter>& filter, const QString& initialDir,
                       QList<platform::FileDialogChoice>& choices) {
    return dialogs.getOpenFileName(owner, filter, initialDir, choices);
}

QString ShowSaveDialog(platform::FileDialogService& dialogs, QWidget* owner,
                       const QList<platform::FileFilter>& filter, const QString& initialDir,
                       QList<platform::FileDialogChoice>& choices) {
    return dialogs.getSaveFileName(owner, filter, initialDir, choices);
}
