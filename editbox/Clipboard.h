#pragma once

#include <QString>

#include <functional>

namespace editbox {

// The clipboard as the edit box reaches it, handed in by the box's owner. Texts are in the
// box's own form (CR LF line breaks); the owner converts to and from the system's form.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Ctrl+C, Ctrl+X and Ctrl+V.
    virtual QString text() const = 0; // "" when it holds no text
    virtual void setText(const QString& text) = 0;
    // The X11 primary selection: whether there is one, what it holds (the middle button
    // pastes it), and the box's selection offered as it: `selected` is asked for the text
    // only when another program wants it.
    virtual bool supportsSelection() const { return false; }
    virtual QString selectionText() const { return QString(); }
    virtual void offerSelection(std::function<QString()> selected) { (void)selected; }
};

} // namespace editbox
