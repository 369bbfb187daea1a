#pragma once

#include "preview/HttpMessage.h"
#include "preview/ServerLimits.h"

#include <functional>
#include <memory>
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QTcpSocket;

namespace preview {

// One HTTP/1.1 connection of the preview's server. It reads one request at a time (a request
// line and headers of at most `requestBytes`, left in the socket until they are whole, so a
// handshake can be handed on unread), gives it to the server's handler, and sends the answer:
// bytes, or a file a piece at a time. It stops reading while the browser has not taken the
// answers already sent, and keeps the deadlines: for a request's headers, for an idle
// connection, for an answer that is not taken.
class HttpConnection : public QObject {
    Q_OBJECT
public:
    struct Answer {
        QByteArray bytes;            // the head (responseHead) and any body
        std::unique_ptr<QFile> file; // then this file from its start, `fileBytes` of it
        qint64 fileBytes = 0;
        bool keepAlive = true;   // as the head says
        bool handedOver = false; // the handler took the socket (handOver): nothing to send
    };
    using Handler = std::function<Answer(HttpConnection&, const HttpRequest&)>;

    // Takes the socket (it becomes this connection's child).
    HttpConnection(QTcpSocket* socket, const ServerLimits& limits, Handler handler,
                   QObject* parent = nullptr);
    ~HttpConnection() override;

    // No request under way and nothing left to send.
    bool isIdle() const { return phase_ == Phase::Idle; }
    // When it became idle, as a count that grows with every connection that does: the
    // smallest is the one idle longest.
    quint64 idleSince() const { return idleSince_; }
    // For the handler: the socket, with the request being answered still unread in it, is no
    // longer this connection's; null when an answer is still being sent on it.
    QTcpSocket* handOver();
    // Ends the connection at once.
    void close();
    // The bytes it holds: read and not yet answered, answered and not yet taken.
    qint64 bufferedBytes() const;

signals:
    // The connection has ended (the browser closed it, a deadline, close(), or handOver());
    // the server forgets it and deletes it later.
    void finished(HttpConnection* connection);

private:
    enum class Phase { Idle, Reading, Sending, Closing, Done };
    void readRequests();
    void readLater();
    void send(Answer answer);
    void sendMore();
    void tookBytes();
    // The answer is out: the browser is told there is no more, and what it still sends is read
    // and dropped until it closes (else the system would reset the connection, losing the
    // answer).
    void finishClosing();
    void enter(Phase phase);
    void end();

    QPointer<QTcpSocket> socket_;
    const ServerLimits limits_;
    Handler handler_;
    Phase phase_ = Phase::Idle;
    quint64 idleSince_ = 0;
    QTimer deadline_;
    std::unique_ptr<QFile> sending_;
    qint64 remaining_ = 0;
    bool closeWhenSent_ = false;
    bool readQueued_ = false;
    bool lingering_ = false;
};

} // namespace preview
