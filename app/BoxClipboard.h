/*
 * Adapts the platform clipboard service to the interface the edit box expects, forwarding every
 * call unchanged and keeping no text of its own.
 */
#pragma once

#include "editbox/Clipboard.h"
#include "platform/Clipboard.h"

// The edit box's clipboard: the window's clipboard service.
class BoxClipboard final : public editbox::Clipboard {
public:
    explicit BoxClipboard(platform::ClipboardService& service)
        : service_(service) {}
    QString text() const override { return service_.text(); }
    void setText(const QString& text) override { service_.setText(text); }
    bool supportsSelection() const override { return service_.supportsSelection(); }
    QString selectionText() const override { return service_.selectionText(); }
    void offerSelection(std::function<QString()> selected) override {
        service_.offerSelection(std::move(selected));
    }

private:
    // Held by reference and not owned: the service must outlive this object.
    platform::ClipboardService& service_;
};
