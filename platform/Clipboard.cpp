/*
 * Passes plain text between Qt's application clipboard and the editor, converting line breaks in
 * each direction; it keeps no state of its own, but QtClipboard needs a running QGuiApplication.
 */
#include "platform/Clipboard.h"

#include "platform/TextHelpers.h"

#include <QClipboard>
#include <QGuiApplication>

namespace platform {

QString clipboardToModel(const QString& clipboardText) {
    QString out;
    // Each lone CR or LF adds one character, so this leaves room for one per 32; beyond that the
    // string just grows.
    out.reserve(clipboardText.size() + clipboardText.size() / 32);
    const qsizetype n = clipboardText.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = clipboardText.at(i);
        if (c == u'\r') {
            out += u"\r\n";
            // Takes the LF together with its CR, so "\r\n" gives one break while "\r\r\n" gives
            // two.
            if (i + 1 < n && clipboardText.at(i + 1) == u'\n')
                ++i;
        } else if (c == u'\n') {
            out += u"\r\n";
        } else if (isReservedCharacter(c)) {
            out += QChar(QChar::ReplacementCharacter);
        } else {
            out += c;
        }
    }
    return out;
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

void QtClipboard::setText(const QString& text) {
    QGuiApplication::clipboard()->setText(modelToClipboard(text));
}

void QtClipboard::clear() {
    QGuiApplication::clipboard()->clear();
}

} // namespace platform
