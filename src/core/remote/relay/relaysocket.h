#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QWebSocket;

namespace talvo {

// What the phone relay needs of its web socket. broken() comes once, when the socket
// closes or fails, after which closeCode() and refusedStatus() tell why.
class RelaySocket : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isOpen() const = 0;
    // False when the message cannot go out.
    virtual bool sendBinary(const QByteArray &message) = 0;
    virtual void sendText(const QString &message) = 0;
    virtual void close(int code) = 0;
    // The close code the other end closed with; 0 while open or when there was none.
    virtual int closeCode() const = 0;
    // The HTTP status with which the server refused to open the socket.
    virtual std::optional<int> refusedStatus() const = 0;

Q_SIGNALS:
    void opened();
    void binaryReceived(const QByteArray &message);
    void textReceived(const QString &message);
    void broken();
};

// The relay's socket over QWebSocket: the bearer token goes in the opening request, and no
// incoming message may pass the session's limit.
class WebRelaySocket : public RelaySocket
{
    Q_OBJECT
public:
    static constexpr qint64 messageLimit = 262144;

    explicit WebRelaySocket(const QNetworkRequest &request, QObject *parent = nullptr);
    ~WebRelaySocket() override;

    bool isOpen() const override;
    bool sendBinary(const QByteArray &message) override;
    void sendText(const QString &message) override;
    void close(int code) override;
    int closeCode() const override;
    std::optional<int> refusedStatus() const override { return m_refusedStatus; }

private:
    void breakOnce();

    std::unique_ptr<QWebSocket> m_socket;
    std::optional<int> m_refusedStatus;
    bool m_broken = false;
};

// Qt reports a refused upgrade only in the error's text ("Unhandled http status code: 401");
// this is the one place that reads it.
std::optional<int> refusedUpgradeStatus(const QString &errorText);

} // namespace talvo
