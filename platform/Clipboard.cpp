#include "platform/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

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

QString clipboardToModel(const QString& clipboardText) {
    QString out;
    out.reserve(clipboardText.size() + clipboardText.size() / 32);
    const qsizetype n = clipboardText.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = clipboardText.at(i);
        if (c == u'\r') {
            out += u"\r\n";
            if (i + 1 < n && clipboardText.at(i + 1) == u'\n')
                ++i;
        } else if (c == u'\n') {
            out += u"\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

QString modelToClipboard(const QString& modelText) {
    QString out = modelText;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return out;
}

QString QtClipboard::text() const {
    return clipboardToModel(QGuiApplication::clipboard()->text());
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
