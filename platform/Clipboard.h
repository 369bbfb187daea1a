#pragma once

#include <QString>

namespace platform {

// Text on the clipboard uses the platform's LF line breaks; the editor's text uses CR LF.
// Every LF, CR or CR LF becomes CR LF; the noncharacters that the editor's text never holds
// (isReservedCharacter) become U+FFFD.
QString clipboardToModel(const QString& clipboardText);
QString modelToClipboard(const QString& modelText); // every CR LF becomes LF

// The system clipboard, text only, in the editor's CR LF form.
class ClipboardService {
public:
    virtual ~ClipboardService() = default;
    virtual QString text() const = 0; // "" when it holds no text
    virtual void setText(const QString& text) = 0;
    virtual void clear() = 0;
};

class QtClipboard final : public ClipboardService {
public:
    QString text() const override;
    void setText(const QString& text) override;
    void clear() override;
};

} // namespace platform
