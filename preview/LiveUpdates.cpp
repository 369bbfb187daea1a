// The editor's text on its way to the tabs, as it is typed.
#include "preview/LiveUpdates.h"

#include "preview/LiveEditor.h"
#include "preview/PreviewChannel.h"

#include <QElapsedTimer>

namespace preview {

LiveUpdates::LiveUpdates(PreviewChannel& channel, const ServerLimits& limits, QObject* parent)
    : QObject(parent)
    , channel_(channel)
    , limits_(limits) {
    pause_.setSingleShot(true);
    pause_.setInterval(kPauseMilliseconds);
    connect(&pause_, &QTimer::timeout, this, &LiveUpdates::push);
    caretTimer_.setSingleShot(true);
    caretTimer_.setInterval(kCaretMilliseconds);
    connect(&caretTimer_, &QTimer::timeout, this, [this] {
        if (!caretWaiting_)
            return;
        caretWaiting_ = false;
        sendCaret();
        caretTimer_.start();
    });
    // A tab back from a reload gets the text typed since it was served.
    connect(&channel_, &PreviewChannel::tabGreeted, this, [this](const QString& page) {
        if (editor_ && page == editor_->page() && editor_->revision() != lastVersion_)
            pause_.start();
    });
}

void LiveUpdates::setEditor(LiveEditor* editor) {
    editor_ = editor;
}

void LiveUpdates::textChanged() {
    // Nothing but a timer while the keys come: the typing goes as fast as with no tab open.
    if (editor_)
        pause_.start();
}

void LiveUpdates::caretMoved() {
    if (!editor_ || !followsCaret_)
        return;
    if (caretTimer_.isActive()) {
        caretWaiting_ = true;
        return;
    }
    sendCaret();
    caretTimer_.start();
}

void LiveUpdates::keep(quint64 version, const QString& text) {
    kept_.insert(version, text);
    while (kept_.size() > limits_.keptTexts) {
        auto oldest = kept_.begin();
        for (auto it = kept_.begin(); it != kept_.end(); ++it)
            if (it.key() < oldest.key())
                oldest = it;
        kept_.erase(oldest);
    }
}

LiveUpdates::Served LiveUpdates::serve() {
    const QString page = editor_->page();
    if (page != page_) {
        page_ = page;
        lastGood_.clear();
        kept_.clear();
        lastVersion_ = 0;
        lastCaret_ = -1;
    }
    const QString text = editor_->text();
    const quint64 version = editor_->revision();
    const ScannedText scanned = scanText(text);
    // While it is half typed, a tab that loads the page gets the last text that was not.
    if (!lastGood_.isEmpty() && isHalfTyped(text, scanned, lastGood_))
        return {lastGood_, lastVersion_};
    lastGood_ = text;
    lastScan_ = scanned;
    lastVersion_ = version;
    keep(version, text);
    return {text, version};
}

std::optional<QString> LiveUpdates::numberedText(const QString& page, quint64 version) const {
    if (page != page_ || !kept_.contains(version))
        return std::nullopt;
    const QString& text = kept_[version];
    return preview::numberedText(text, scanText(text));
}

void LiveUpdates::push() {
    if (!editor_)
        return;
    const QString page = editor_->page();
    if (page.isEmpty() || page != page_ || channel_.liveTabs(page) == 0)
        return;
    const quint64 version = editor_->revision();
    if (version == lastVersion_)
        return;
    QElapsedTimer spent;
    spent.start();
    const QString text = editor_->text();
    const ScannedText scanned = scanText(text);
    if (isHalfTyped(text, scanned, lastGood_))
        return; // the tabs keep the last text that was whole
    const int caret = followsCaret_ ? elementAt(text, scanned, editor_->caret()) : 0;
    lastGood_ = text;
    lastScan_ = scanned;
    lastVersion_ = version;
    lastCaret_ = caret;
    keep(version, text);
    channel_.sendText(page, version, preview::numberedText(text, scanned), caret);
    lastUpdateMilliseconds_ = double(spent.nsecsElapsed()) / 1e6;
}

void LiveUpdates::sendCaret() {
    const QString page = editor_->page();
    // With typing not yet sent, the caret goes with the text.
    if (page != page_ || editor_->revision() != lastVersion_ || channel_.liveTabs(page) == 0)
        return;
    const int element = elementAt(lastGood_, lastScan_, editor_->caret());
    if (element == lastCaret_ || element == 0)
        return;
    lastCaret_ = element;
    channel_.sendCaret(page, element);
}

} // namespace preview
