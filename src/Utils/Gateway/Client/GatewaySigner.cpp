/*
 * Builds the signatures for gateway requests and manages the key bytes behind them. Both
 * signatures go through one HMAC routine: the application's covers the raw body, the device's a
 * message that ties the body's hash to path, device, time and nonce. SecretBytes gives each holder
 * its own buffer, so that one can be zeroed without touching another.
 */
#include "Utils/Gateway/Client/GatewaySigner.h"

#include "Platform/Exceptions.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <array>
#include <cstring>

namespace Lexiwand::Utils::Gateway {

namespace {
constexpr int kBlock = 64;

// explicit_bzero is not dropped as a dead store, which a plain memset just before release may be.
void WipeBuffer(void* data, size_t size) { explicit_bzero(data, size); }

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
}  // namespace

bool GatewaySigner::IsHex(QByteArrayView text) { return std::all_of(text.begin(), text.end(), IsHexDigit); }

SecretBytes& SecretBytes::operator=(const SecretBytes& other) {
    if (this != &other) {
        Wipe();
        m_bytes = other.m_bytes;
        // Assignment only shares Qt's reference-counted buffer; detaching makes the copy private,
        // which Wipe requires before it zeroes anything.
        m_bytes.detach();
    }
    return *this;
}

void SecretBytes::Wipe() {
    // On a shared buffer data() would first make a copy and the zeros would land there, so only an
    // unshared buffer is overwritten.
    if (!m_bytes.isEmpty() && m_bytes.isDetached()) WipeBuffer(m_bytes.data(), size_t(m_bytes.size()));
    m_bytes.clear();
}

QByteArray GatewaySigner::HmacSha256Hex(const QByteArray& key, QByteArrayView message) {
    std::array<char, kBlock> keyBlock{};
    // A key of up to 64 bytes is used as it is, padded by the zeros already in keyBlock; a 65-byte
    // key is replaced by its 32-byte hash.
    if (key.size() > kBlock) {
        QByteArray hashed = QCryptographicHash::hash(key, QCryptographicHash::Sha256);
        std::memcpy(keyBlock.data(), hashed.constData(), size_t(hashed.size()));
        WipeBuffer(hashed.data(), size_t(hashed.size()));
    } else {
        std::memcpy(keyBlock.data(), key.constData(), size_t(key.size()));
    }
    std::array<char, kBlock> pad{};
    for (int i = 0; i < kBlock; ++i) pad[i] = char(keyBlock[i] ^ 0x36);
    QCryptographicHash inner(QCryptographicHash::Sha256);
    inner.addData(QByteArrayView(pad.data(), kBlock));
    inner.addData(message);
    // pad is rebuilt from keyBlock here, so keyBlock may be wiped only after this loop.
    for (int i = 0; i < kBlock; ++i) pad[i] = char(keyBlock[i] ^ 0x5c);
    QCryptographicHash outer(QCryptographicHash::Sha256);
    outer.addData(QByteArrayView(pad.data(), kBlock));
    outer.addData(inner.resultView());
    WipeBuffer(pad.data(), pad.size());
    WipeBuffer(keyBlock.data(), keyBlock.size());
    return outer.result().toHex();
}

QByteArray GatewaySigner::AppSignature(const SecretBytes& appKey, QByteArrayView body) {
    return HmacSha256Hex(appKey.Bytes(), body);
}

QByteArray GatewaySigner::DeviceMessage(const QString& path, const QString& deviceId, int64_t unixSeconds,
                                        const QByteArray& nonceHex, QByteArrayView body) {
    QByteArray message = "POST\n";
    message += path.toUtf8();
    message += '\n';
    message += deviceId.toUtf8();
    message += '\n';
    message += QByteArray::number(qint64(unixSeconds));
    message += '\n';
    message += nonceHex;
    message += '\n';
    message += QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex();
    return message;
}

QByteArray GatewaySigner::DeviceSignature(const SecretBytes& tokenHex, const QString& path, const QString& deviceId,
                                          int64_t unixSeconds, const QByteArray& nonceHex, QByteArrayView body) {
    const QByteArray& token = tokenHex.Bytes();
    // IsHex is true for empty text, hence the separate test. fromHex skips characters that are not
    // digits, so without these checks a damaged token would silently give a different key.
    if (token.isEmpty() || token.size() % 2 != 0 || !IsHex(token))
        throw Platform::FormatError(QStringLiteral("The device token is not hexadecimal."));
    const SecretBytes key(QByteArray::fromHex(token));
    const QByteArray mac = HmacSha256Hex(key.Bytes(), DeviceMessage(path, deviceId, unixSeconds, nonceHex, body));
    // Time and nonce stand in the clear beside the MAC and must be the same values that
    // DeviceMessage was given.
    return "v2:" + QByteArray::number(qint64(unixSeconds)) + ':' + nonceHex + ':' + mac;
}

QByteArray GatewaySigner::NewNonce() {
    std::array<quint32, 3> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray bytes(reinterpret_cast<const char*>(words.data()), 12);
    return bytes.toHex();
}

}  // namespace Lexiwand::Utils::Gateway
