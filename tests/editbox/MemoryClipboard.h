#pragma once

#include "editbox/Clipboard.h"

// A clipboard held in memory, with a primary selection when asked for one: what the box put
// there and what it offered.
class MemoryClipboard final : public editbox::Clipboard {
public:
    explicit MemoryClipboard(bool withSelection = false)
        : withSelection_(withSelection) {}
    QString text() const override { return text_; }
    void setText(const QString& text) override { text_ = text; }
    bool supportsSelection() const override { return withSelection_; }
    QString selectionText() const override { return selection_; }
    void offerSelection(std::function<QString()> selected) override {
        ++offers;
        offered_ = std::move(selected);
    }
    // What another program would get for the primary selection now.
    QString offered() const { return offered_ ? offered_() : QString(); }
    void setSelectionText(const QString& text) { selection_ = text; }

    int offers = 0;

private:
    bool withSelection_ = false;
    QString text_;
    QString selection_;
    std::function<QString()> offered_;
};
