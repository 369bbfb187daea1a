// One connection of the preview's server: requests read within bounds, answers sent as the
// browser takes them, and the deadlines.
#include "preview/HttpConnection.h"

#include <QTcpSocket>

#include <sys/socket.h>

namespace preview {

namespace {

quint64 idleCount = 0;

} // namespace

HttpConnection::HttpConnection(QTcpSocket* socket, const ServerLimits& limits, Handler handler,
                               QObject* parent)
    : QObject(parent)
    , socket_(socket)
    , limits_(limits)
    , handler_(std::move(handler)) {
    socket->setParent(this);
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // Qt reads no more than this ahead of the requests answered; the rest waits in the system,
    // which stops the browser sending once its buffers are full.
    socket->setReadBufferSize(limits_.requestBytes);
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, &HttpConnection::close);
    connect(socket, &QTcpSocket::readyRead, this, &HttpConnection::readRequests);
    connect(socket, &QTcpSocket::bytesWritten, this, &HttpConnection::tookBytes);
    connect(socket, &QTcpSocket::disconnected, this, &HttpConnection::end);
    connect(socket, &QTcpSocket::errorOccurred, this, [this] {
        if (socket_ && socket_->state() != QAbstractSocket::ConnectedState)
            end();
    });
    idleSince_ = ++idleCount;
    deadline_.start(limits_.idleMilliseconds);
    // Bytes that came with the connection.
    readLater();
}

HttpConnection::~HttpConnection() {
    if (socket_)
        socket_->disconnect(this);
}

QTcpSocket* HttpConnection::handOver() {
    if (!socket_ || sending_ || socket_->bytesToWrite() > 0)
        return nullptr;
    QTcpSocket* const socket = socket_;
    socket->disconnect(this);
    socket->setParent(nullptr);
    socket->setReadBufferSize(0);
    socket_ = nullptr;
    end();
    return socket;
}

qint64 HttpConnection::bufferedBytes() const {
    return socket_ ? socket_->bytesAvailable() + socket_->bytesToWrite() : 0;
}

void HttpConnection::close() {
    if (socket_)
        socket_->abort();
    end();
}

void HttpConnection::end() {
    if (phase_ == Phase::Done)
        return;
    phase_ = Phase::Done;
    deadline_.stop();
    sending_.reset();
    emit finished(this);
}

void HttpConnection::enter(Phase phase) {
    if (phase == phase_ || phase_ == Phase::Done)
        return;
    phase_ = phase;
    switch (phase) {
    case Phase::Idle:
        idleSince_ = ++idleCount;
        deadline_.start(limits_.idleMilliseconds);
        break;
    case Phase::Reading:
        deadline_.start(limits_.headerMilliseconds);
        break;
    case Phase::Sending:
    case Phase::Closing:
        deadline_.start(limits_.stallMilliseconds);
        break;
    case Phase::Done:
        break;
    }
}

void HttpConnection::readLater() {
    if (readQueued_)
        return;
    readQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            readQueued_ = false;
            readRequests();
        },
        Qt::QueuedConnection);
}

void HttpConnection::readRequests() {
    if (lingering_ && socket_) {
        socket_->skip(socket_->bytesAvailable());
        return;
    }
    while (socket_ && phase_ != Phase::Done && phase_ != Phase::Closing &&
           socket_->state() == QAbstractSocket::ConnectedState) {
        // Answers the browser has not taken yet: its next requests wait (and, once the read
        // buffer is full, so does the browser).
        if (sending_ || socket_->bytesToWrite() > limits_.unsentBytes) {
            enter(Phase::Sending);
            return;
        }
        // A request is looked for in the first kilobyte, then in twice as much, up to the
        // limit: pipelined requests are not copied whole for each one answered.
        QByteArray seen;
        qsizetype end = -1;
        for (qint64 size = qMin<qint64>(1024, limits_.requestBytes);; size *= 2) {
            size = qMin<qint64>(size, limits_.requestBytes);
            seen = socket_->peek(size);
            end = seen.indexOf("\r\n\r\n");
            if (end >= 0 || seen.size() < size || size == limits_.requestBytes)
                break;
        }
        if (end < 0) {
            if (seen.size() >= limits_.requestBytes) {
                Answer refused;
                refused.bytes = responseHead(431, "text/plain", 0, false);
                refused.keepAlive = false;
                send(std::move(refused));
                return;
            }
            enter(!seen.isEmpty()               ? Phase::Reading
                  : socket_->bytesToWrite() > 0 ? Phase::Sending
                                                : Phase::Idle);
            return;
        }
        const HttpRequest request = parseRequest(seen.left(end));
        Answer answer = handler_(*this, request);
        if (answer.handedOver || !socket_ || phase_ == Phase::Done)
            return;
        socket_->skip(end + 4);
        // A new request starts its own deadline.
        phase_ = Phase::Idle;
        send(std::move(answer));
    }
}

void HttpConnection::send(Answer answer) {
    socket_->write(answer.bytes);
    if (answer.file && answer.fileBytes > 0) {
        sending_ = std::move(answer.file);
        remaining_ = answer.fileBytes;
    }
    closeWhenSent_ = !answer.keepAlive;
    enter(Phase::Sending);
    deadline_.start(limits_.stallMilliseconds);
    sendMore();
}

void HttpConnection::sendMore() {
    while (sending_ && remaining_ > 0 && socket_->bytesToWrite() < limits_.chunkBytes) {
        const QByteArray piece = sending_->read(qMin(limits_.chunkBytes, remaining_));
        if (piece.isEmpty()) {
            // Shorter than it was: the answer cannot be completed.
            close();
            return;
        }
        socket_->write(piece);
        remaining_ -= piece.size();
    }
    if (sending_ && remaining_ > 0)
        return;
    sending_.reset();
    if (closeWhenSent_) {
        enter(Phase::Closing);
        if (socket_->bytesToWrite() == 0)
            finishClosing();
        return;
    }
    readLater();
}

void HttpConnection::finishClosing() {
    if (lingering_ || !socket_)
        return;
    lingering_ = true;
    if (::shutdown(int(socket_->socketDescriptor()), SHUT_WR) != 0) {
        close();
        return;
    }
    socket_->skip(socket_->bytesAvailable());
}

void HttpConnection::tookBytes() {
    if (phase_ == Phase::Sending || phase_ == Phase::Closing)
        deadline_.start(limits_.stallMilliseconds); // it moves
    if (sending_) {
        sendMore();
        return;
    }
    if (phase_ == Phase::Closing && socket_->bytesToWrite() == 0) {
        finishClosing();
        return;
    }
    if (phase_ == Phase::Sending && socket_->bytesToWrite() <= limits_.unsentBytes)
        readLater();
}

} // namespace preview
