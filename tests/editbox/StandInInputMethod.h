#pragma once

#include "editbox/InputMethod.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QList>
#include <QPointer>
#include <QTimer>

#include <utility>

// An input method as the edit box meets them. It composes a text in a widget and sends it
// committed when it will: asked to commit (as ibus does), when reset or when the focus moves
// away (as fcitx5 does), on the next turn of the event loop after any of these, or never (a
// reset drops it).
class StandInInputMethod final : public QObject, public editbox::InputMethod {
public:
    enum class Sends { WhenAsked, WhenReset, Later, Never };

    explicit StandInInputMethod(Sends sends)
        : sends_(sends) {
        connect(qApp, &QGuiApplication::focusObjectChanged, this, [this] {
            if (sends_ == Sends::WhenReset)
                send();
            else if (sends_ == Sends::Later)
                sendLater();
        });
    }

    // Starts composing `text` in `target`, the cursor at its end.
    void compose(QObject* target, const QString& text) {
        target_ = target;
        composing_ = text;
        QInputMethodEvent e(text, {{QInputMethodEvent::Cursor, int(text.size()), 1, QVariant()}});
        QCoreApplication::sendEvent(target, &e);
    }

    void commit() override {
        if (sends_ == Sends::WhenAsked)
            send();
        else if (sends_ == Sends::Later)
            sendLater();
    }
    void reset() override {
        if (sends_ == Sends::WhenReset)
            send();
        else if (sends_ == Sends::Later)
            sendLater();
        else
            composing_.clear();
    }
    void click(int offset) override { clicks << offset; }

    // The offsets of the clicks on the composition it was told of.
    QList<int> clicks;

private:
    void send() {
        if (composing_.isEmpty() || !target_)
            return;
        QInputMethodEvent e;
        e.setCommitString(std::exchange(composing_, QString()));
        QCoreApplication::sendEvent(target_, &e);
    }
    void sendLater() {
        QTimer::singleShot(0, this, [this] { send(); });
    }

    Sends sends_;
    QPointer<QObject> target_;
    QString composing_;
};
