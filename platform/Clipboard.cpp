#include "platform/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <algorithm>
#include <vector>

namespace platform {

namespace {

// Plain text whose content is fetched when it is asked for, not when it is offered: a big
// selection costs nothing until another program pastes it.
class DeferredText final : public QMimeData {
public:
    explicit DeferredText(std::function<QString()> text)
        : text_(std::move(text)) {}
    QStringList formats() const override { return {QStringLiteral("text/plain")}; }
    bool hasFormat(const QString& mimeType) const override {
        return mimeType == QLatin1String("text/plain");
    }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override {
        if (mimeType != QLatin1String("text/plain"))
            return QVariant();
        const QString text = modelToClipboard(text_());
        if (type.id() == QMetaType::QByteArray)
            return text.toUtf8();
        return text;
    }

private:
    std::function<QString()> text_;
};

} // namespace

namespace {

// Calls `f(at, length)` for each line end of the text in order: a CR LF (2), a lone CR or a lone
// LF (1). Qt finds each character many at a time.
template <typename F> void forEachLineEnd(QStringView text, F f) {
    qsizetype cr = text.indexOf(u'\r');
    qsizetype lf = text.indexOf(u'\n');
    while (cr >= 0 || lf >= 0) {
        if (cr >= 0 && (lf < 0 || cr < lf)) {
            const bool pair = lf == cr + 1;
            f(cr, pair ? 2 : 1);
            if (pair)
                lf = text.indexOf(u'\n', lf + 1);
            cr = text.indexOf(u'\r', cr + 1);
        } else {
            f(lf, 1);
            lf = text.indexOf(u'\n', lf + 1);
        }
    }
}

} // namespace

QString clipboardToModel(QString clipboardText) {
    // The lone CRs and LFs, each to become a CR LF.
    std::vector<qsizetype> lone;
    forEachLineEnd(clipboardText, [&lone](qsizetype at, qsizetype length) {
        if (length == 1)
            lone.push_back(at);
    });
    if (lone.empty())
        return clipboardText; // CR LF throughout already
    // Made in place, from the end back: each stretch moves up by the line ends before it, so a
    // large text needs no second copy of itself.
    const qsizetype n = clipboardText.size();
    clipboardText.resize(n + qsizetype(lone.size()));
    QChar* const d = clipboardText.data();
    qsizetype tail = n;
    for (qsizetype k = qsizetype(lone.size()) - 1; k >= 0; --k) {
        const qsizetype at = lone[size_t(k)];
        std::copy_backward(d + at + 1, d + tail, d + tail + k + 1);
        d[at + k] = u'\r';
        d[at + k + 1] = u'\n';
        tail = at;
    }
    return clipboardText;
}

QString modelToClipboard(const QString& modelText) {
    QString out = modelText;
    // Only whole pairs change; a lone CR or LF passes through as it is.
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return out;
}

QString QtClipboard::text() const {
    return clipboardToModel(QGuiApplication::clipboard()->text());
}

bool QtClipboard::hasText() const {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard->mimeData();
    if (data == nullptr || !data->hasText())
        return false;
    // Our own text is at hand. Another program's is only asked whether it offers text: fetching
    // a large one to enable a menu item would take as long as pasting it.
    return !clipboard->ownsClipboard() || !data->text().isEmpty();
}

void QtClipboard::setText(const QString& text) {
    QGuiApplication::clipboard()->setText(modelToClipboard(text));
}

void QtClipboard::clear() {
    QGuiApplication::clipboard()->clear();
}

} // namespace platform

namespace platform {

bool QtClipboard::supportsSelection() const {
    return QGuiApplication::clipboard()->supportsSelection();
}

QString QtClipboard::selectionText() const {
    return clipboardToModel(QGuiApplication::clipboard()->text(QClipboard::Selection));
}

void QtClipboard::offerSelection(std::function<QString()> selected) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard->supportsSelection())
        clipboard->setMimeData(new DeferredText(std::move(selected)), QClipboard::Selection);
}

} // namespace platform
