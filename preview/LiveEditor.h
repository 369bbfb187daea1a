#pragma once

#include <optional>
#include <QByteArray>
#include <QString>

namespace preview {

// What the preview asks of the editor for the page it holds: the preview serves the editor's
// text, not the file, and follows it as it is typed.
class LiveEditor {
public:
    virtual ~LiveEditor() = default;
    // The page being edited (its canonical path); "" for none.
    virtual QString page() const = 0;
    virtual QString text() const = 0;
    // Grows with every change of the text.
    virtual quint64 revision() const = 0;
    // The caret, as a position in the text.
    virtual qsizetype caret() const = 0;
    // The bytes a save of the text would write; none when it could not be saved so (a
    // character the page's encoding cannot hold).
    virtual std::optional<QByteArray> bytesOf(const QString& text) const = 0;
};

} // namespace preview
