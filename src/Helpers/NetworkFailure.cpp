/*
 * Sorts exceptions into network failures and others by their type and error kind, and builds such
 * exceptions from Qt reply codes. IsWire is the core test: the public checks apply it to the
 * outermost exception or to each link of the inner chain. FromReply and Classify choose the error
 * kinds that IsWire later looks for, so a change to the mapping also changes which failures count
 * as expected and which text Describe gives.
 */
#include "Helpers/NetworkFailure.h"

#include "Platform/AppHandles.h"

namespace Lexiwand::Helpers {

using namespace Platform;

namespace {
bool IsWire(const std::exception& e) {
    if (IsExactly<SocketError>(e)) return true;
    if (IsExactly<HttpRequestException>(e)) {
        // Other kinds, such as ProxyTunnelError or HttpProtocolError, are not wire failures,
        // although the same exception type carries them.
        const auto error = static_cast<const HttpRequestException&>(e).Error();
        return error == HttpRequestError::NameResolutionError || error == HttpRequestError::ConnectionError ||
               error == HttpRequestError::SecureConnectionError;
    }
    if (auto* io = dynamic_cast<const HttpIoException*>(&e); io && io->Error() == HttpRequestError::ConnectionError)
        return true;
    // An IoError takes the verdict of its inner exception, through any depth of nested IoErrors.
    // Without an inner exception it is not a wire failure.
    if (auto* io = dynamic_cast<const IoError*>(&e); io && io->InnerException()) {
        bool inner = false;
        VisitException(io->InnerException(), [&](const std::exception& ex) { inner = IsWire(ex); });
        return inner;
    }
    return false;
}

// Returns a reference, so the empty case needs a static object that outlives the call.
const std::exception_ptr& InnerOf(const std::exception& e) {
    static const std::exception_ptr none;
    if (auto* ours = dynamic_cast<const Exception*>(&e)) return ours->InnerException();
    return none;
}
}  // namespace

bool NetworkFailure::IsWireFailure(const std::exception_ptr& error) {
    bool wire = false;
    VisitException(error, [&](const std::exception& e) { wire = IsWire(e); });
    return wire;
}

// Tests each exception before moving to its inner one and stops at the first wire failure. A null
// pointer skips the loop and gives false.
bool NetworkFailure::IsConnectionFailure(const std::exception_ptr& error) {
    std::exception_ptr current = error;
    while (current) {
        std::exception_ptr next;
        bool wire = false;
        VisitException(current, [&](const std::exception& e) {
            wire = IsWire(e);
            // The assignment copies the pointer, which keeps the inner exception alive once
            // `current` lets go of the outer one.
            next = InnerOf(e);
        });
        if (wire) return true;
        current = next;
    }
    return false;
}

// Looks at the outermost exception only, apart from the IoError unwrapping in IsWire. A wire
// failure wrapped in another type can therefore satisfy IsConnectionFailure and still be
// unexpected here.
bool NetworkFailure::IsExpected(const std::exception_ptr& error) {
    bool expected = false;
    VisitException(error, [&](const std::exception& e) {
        expected = IsWire(e) || IsExactly<ObjectDisposed>(e) || dynamic_cast<const OperationCanceled*>(&e) != nullptr ||
                   IsExactly<ConnectionBlockedException>(e) || dynamic_cast<const GatewayNotConfigured*>(&e) != nullptr;
    });
    return expected;
}

std::optional<QString> NetworkFailure::Describe(const std::exception_ptr& error) {
    std::optional<QString> text;
    VisitException(error, [&](const std::exception& e) {
        // Both carry the text to show: the gateway's own, or what is not configured.
        if (IsExactly<ConnectionBlockedException>(e) || dynamic_cast<const GatewayNotConfigured*>(&e))
            text = static_cast<const Exception&>(e).Message();
    });
    // The specific message must be tried first, because both of its exception types also pass
    // IsExpected and would otherwise get the general text.
    if (text) return text;
    if (IsExpected(error)) return AppHandles::ResourceLoader().GetString(QStringLiteral("NetworkFailure_NoConnection"));
    return std::nullopt;
}

HttpRequestError NetworkFailure::Classify(QNetworkReply::NetworkError code) {
    switch (code) {
        case QNetworkReply::HostNotFoundError: return HttpRequestError::NameResolutionError;
        // This group becomes ConnectionError, which IsWire accepts, so an unreachable proxy counts
        // the same as an unreachable server.
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::RemoteHostClosedError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::UnknownNetworkError:
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyConnectionClosedError:
        case QNetworkReply::ProxyNotFoundError:
        case QNetworkReply::ProxyTimeoutError: return HttpRequestError::ConnectionError;
        case QNetworkReply::SslHandshakeFailedError: return HttpRequestError::SecureConnectionError;
        // A proxy that answers but wants credentials gets a kind IsWire rejects, so it is not
        // treated as a lost connection.
        case QNetworkReply::ProxyAuthenticationRequiredError:
        case QNetworkReply::UnknownProxyError: return HttpRequestError::ProxyTunnelError;
        case QNetworkReply::ProtocolUnknownError:
        case QNetworkReply::ProtocolInvalidOperationError:
        case QNetworkReply::ProtocolFailure: return HttpRequestError::HttpProtocolError;
        case QNetworkReply::TooManyRedirectsError: return HttpRequestError::ConfigurationLimitExceeded;
        case QNetworkReply::InsecureRedirectError: return HttpRequestError::InvalidResponse;
        case QNetworkReply::AuthenticationRequiredError: return HttpRequestError::UserAuthenticationError;
        default: return HttpRequestError::Unknown;
    }
}

// Cancellation and timeout are picked out before Classify, which would give Unknown for both. A
// timeout carries a TimeoutError inside, so it can be told from a plain cancellation.
// ConnectionRefusedError, in contrast, becomes an HttpRequestException of kind ConnectionError and
// passes IsWireFailure.
std::exception_ptr NetworkFailure::FromReply(QNetworkReply::NetworkError code, const QString& message, int httpStatus) {
    if (code == QNetworkReply::OperationCanceledError)
        return std::make_exception_ptr(TaskCanceled(QStringLiteral("The request was canceled.")));
    if (code == QNetworkReply::TimeoutError)
        return std::make_exception_ptr(TaskCanceled(
            QStringLiteral("The request timed out."), std::make_exception_ptr(TimeoutError(message))));
    return std::make_exception_ptr(HttpRequestException(message, Classify(code), httpStatus));
}

}  // namespace Lexiwand::Helpers
