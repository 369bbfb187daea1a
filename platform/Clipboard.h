#pragma once

#include <QString>

#include <functional>

namespace platform {

// Text on the clipboard uses the platform's LF line breaks; the editor's text
// uses CR LF.
// Every LF, CR or CR LF becomes CR LF; every other character stays as it is.
QString clipboardToModel(QString clipboardText);
QString modelToClipboard(const QString& modelText); // every CR LF becomes LF

// The system clipboard, text only, in the editor's CR LF form.
class ClipboardService {
public:
    virtual ~ClipboardService() = default;
    virtual QString text() const = 0; // "" when it holds no text
    // Whether there is text to paste, without fetching it where that costs as much as a paste.
    virtual bool hasText() const { return !text().isEmpty(); }
    virtual void setText(const QString& text) = 0;
    virtual void clear() = 0;
    // The X11 primary selection, where there is one: what it holds, and a selection offered
    // as it, whose text `selected` gives only when another program asks for it.
    virtual bool supportsSelection() const { return false; }
    virtual QString selectionText() const { return QString(); }
    virtual void offerSelection(std::function<QString()> selected) { (void)selected; }
};

class QtClipboard final : public ClipboardService {
public:
    QString text() const override;
    bool hasText() const override;
    void setText(const QString& text) override;
    void clear() override;
    bool supportsSelection() const override;
    QString selectionText() const override;
    void offerSelection(std::function<QString()> selected) override;
};

} // namespace platform
