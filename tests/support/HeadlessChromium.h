#pragma once

// A real browser for the tests and the benchmark of the preview's page script: Debian's
// Chromium, headless, with a profile of its own, driven through its DevTools protocol over a
// WebSocket. One tab; every wait runs the event loop (the preview's server answers on it) and
// has a generous deadline.

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QWebSocket>

#include <functional>

class HeadlessChromium : public QObject {
    Q_OBJECT
public:
    HeadlessChromium();
    ~HeadlessChromium() override;

    // The browser: $MARLUNE_CHROMIUM, else chromium on PATH; "" for none.
    static QString program();
    // Starts it and opens its tab; false (with the reason in problem()) when it cannot.
    bool start();
    QString problem() const { return problem_; }

    // Opens the address in the tab and waits for its load event.
    bool open(const QString& address);
    // Runs the expression in the tab, a promise awaited; its value (undefined: null).
    QJsonValue evaluate(const QString& expression, bool* ok = nullptr);
    // Waits until the expression is true in the tab.
    bool waitFor(const QString& expression, int milliseconds = 30000);
    // The load events the tab has had.
    int loads() const { return loads_; }
    // The page calls window[name](text): each call comes here with the time it arrived.
    void addBinding(const QString& name, std::function<void(const QString&)> called);

private:
    QJsonObject command(const QString& method, const QJsonObject& params = {}, bool toPage = true);
    void received(const QString& message);

    QTemporaryDir profile_;
    QProcess process_;
    QWebSocket socket_;
    QString session_;
    QString problem_;
    int next_ = 0;
    QHash<int, QJsonObject> answers_;
    int loads_ = 0;
    QHash<QString, std::function<void(const QString&)>> bindings_;
};
