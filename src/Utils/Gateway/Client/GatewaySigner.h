#pragma once
// The two signatures the gateway checks: the application's (HMAC-SHA-256 of the body under the
// 8-byte application key) and the device's ("v2:<time>:<nonce>:<mac>" over the method, path,
// device identifier, time, nonce and the body's hash, keyed by the registered device token).
// Key material is copied only into buffers that are wiped afterwards.

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>

namespace Lexiwand::Utils::Gateway {

// Bytes that are wiped when released (keys, tokens).
class SecretBytes {
public:
    SecretBytes() = default;
    explicit SecretBytes(QByteArray bytes) : m_bytes(std::move(bytes)) { m_bytes.detach(); }
    SecretBytes(const SecretBytes& other) : m_bytes(other.m_bytes) { m_bytes.detach(); }
    SecretBytes& operator=(const SecretBytes& other);
    ~SecretBytes() { Wipe(); }
    const QByteArray& Bytes() const { return m_bytes; }
    bool IsEmpty() const { return m_bytes.isEmpty(); }
    void Wipe();

private:
    QByteArray m_bytes;
};

class GatewaySigner {
public:
    // HMAC-SHA-256 as 64 lower-case hexadecimal digits.
    // Every byte is a hexadecimal digit (either case).
    static bool IsHex(QByteArrayView text);
    static QByteArray HmacSha256Hex(const QByteArray& key, QByteArrayView message);
    static QByteArray AppSignature(const SecretBytes& appKey, QByteArrayView body);

    // What the device signs; six lines joined by "\n" with no final one.
    static QByteArray DeviceMessage(const QString& path, const QString& deviceId, int64_t unixSeconds,
                                    const QByteArray& nonceHex, QByteArrayView body);
    // Throws FormatError when the token is not hexadecimal.
    static QByteArray DeviceSignature(const SecretBytes& tokenHex, const QString& path, const QString& deviceId,
                                      int64_t unixSeconds, const QByteArray& nonceHex, QByteArrayView body);
    // 12 bytes of the system's cryptographic random source as 24 hexadecimal digits.
    static QByteArray NewNonce();
};

}  // namespace Lexiwand::Utils::Gateway
