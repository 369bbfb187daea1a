#pragma once

#include "preview/LiveText.h"
#include "preview/ServerLimits.h"

#include <optional>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

namespace preview {

class LiveEditor;
class PreviewChannel;

// The editor's text on its way to the tabs that show its page: after a short pause in the
// typing (a burst of keys is one update), the text as it is now, with its start tags numbered,
// unless it is half typed (the tabs keep the last text sent). The element at the caret follows,
// a few times a second at most. It keeps the texts the page was lately served as, so a tab
// that comes back says which one it shows.
class LiveUpdates : public QObject {
    Q_OBJECT
public:
    // The pause after the last key, and the least time between two caret messages.
    static constexpr int kPauseMilliseconds = 50;
    static constexpr int kCaretMilliseconds = 250;

    LiveUpdates(PreviewChannel& channel, const ServerLimits& limits, QObject* parent = nullptr);

    void setEditor(LiveEditor* editor);
    LiveEditor* editor() const { return editor_; }
    // Whether the tabs follow the caret.
    void setFollowsCaret(bool follows) { followsCaret_ = follows; }

    // The editor's text changed; its caret moved.
    void textChanged();
    void caretMoved();

    struct Served {
        QString text;
        quint64 version = 0;
    };
    // The text to serve for the editor's page now (the last one not half typed, when it is
    // half typed), kept as served in its version.
    Served serve();
    // The text (numbered) of a version lately served or sent.
    std::optional<QString> numberedText(const QString& page, quint64 version) const;

    // An update waits for the pause in the typing.
    bool isWaiting() const { return pause_.isActive(); }

    // The editor's own time spent on the last update, in milliseconds (for the benchmark).
    double lastUpdateMilliseconds() const { return lastUpdateMilliseconds_; }

private:
    void push();
    void sendCaret();
    void keep(quint64 version, const QString& text);

    PreviewChannel& channel_;
    const ServerLimits limits_;
    LiveEditor* editor_ = nullptr;
    bool followsCaret_ = true;
    QTimer pause_;
    QTimer caretTimer_;
    bool caretWaiting_ = false;
    QString page_;     // the page the texts below are of
    QString lastGood_; // the last text not half typed, as sent or served
    quint64 lastVersion_ = 0;
    ScannedText lastScan_; // of lastGood_
    int lastCaret_ = -1;
    QHash<quint64, QString> kept_; // version: text (not numbered), the few last
    double lastUpdateMilliseconds_ = 0;
};

} // namespace preview
