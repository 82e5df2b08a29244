#pragma once
// The one exception hierarchy of the program. Every failure carries a message that names the file,
// folder or operation, and optionally the failure that caused it (its inner exception).
// "Exactly X" tests use IsExactly<X>(e); "X or derived" tests use dynamic_cast.

#include <QString>
#include <exception>
#include <typeinfo>

namespace Lexiwand::Platform {

class Exception : public std::exception {
public:
    explicit Exception(QString message, std::exception_ptr inner = nullptr);
    const char* what() const noexcept override { return m_what.constData(); }
    const QString& Message() const noexcept { return m_message; }
    // The failure that caused this one, or null.
    const std::exception_ptr& InnerException() const noexcept { return m_inner; }

private:
    QString m_message;
    QByteArray m_what;
    std::exception_ptr m_inner;
};

#define LEXIWAND_EXCEPTION(Name, Base)                                                   \
    class Name : public Base {                                                           \
    public:                                                                              \
        explicit Name(QString message, std::exception_ptr inner = nullptr)               \
            : Base(std::move(message), std::move(inner)) {}                              \
    }

LEXIWAND_EXCEPTION(OperationCanceled, Exception);
LEXIWAND_EXCEPTION(TaskCanceled, OperationCanceled);
LEXIWAND_EXCEPTION(ObjectDisposed, Exception);
LEXIWAND_EXCEPTION(InvalidOperation, Exception);
LEXIWAND_EXCEPTION(ArgumentError, Exception);
LEXIWAND_EXCEPTION(FormatError, Exception);
LEXIWAND_EXCEPTION(TimeoutError, Exception);
LEXIWAND_EXCEPTION(NotSupported, Exception);
LEXIWAND_EXCEPTION(InvalidData, Exception);
LEXIWAND_EXCEPTION(AccessDenied, Exception);
LEXIWAND_EXCEPTION(IoError, Exception);
LEXIWAND_EXCEPTION(FileNotFound, IoError);
LEXIWAND_EXCEPTION(DirectoryNotFound, IoError);
LEXIWAND_EXCEPTION(EndOfStream, IoError);
// A socket-level failure: the peer could not be reached or the connection broke.
LEXIWAND_EXCEPTION(SocketError, Exception);
// The gateway refused the connection by policy; its message is the gateway's own text for it.
LEXIWAND_EXCEPTION(ConnectionBlockedException, Exception);
// No gateway is configured for this installation (or the one configured lacks the service): a
// state of the installation, shown where it matters and never reported as a fault.
LEXIWAND_EXCEPTION(GatewayNotConfigured, InvalidOperation);

// Why an HTTP request failed; the numbering follows the classic HTTP client's error list so that
// stored or reported values stay comparable.
enum class HttpRequestError {
    Unknown = 0,
    NameResolutionError = 1,
    ConnectionError = 2,
    SecureConnectionError = 3,
    HttpProtocolError = 4,
    ExtendedConnectNotSupported = 5,
    VersionNegotiationError = 6,
    UserAuthenticationError = 7,
    ProxyTunnelError = 8,
    InvalidResponse = 9,
    ResponseEnded = 10,
    ConfigurationLimitExceeded = 11,
};

// An HTTP request that failed before a usable answer arrived, or an answer whose status is an error
// (then StatusCode() is that status, otherwise 0).
class HttpRequestException : public Exception {
public:
    HttpRequestException(QString message, HttpRequestError error, int statusCode = 0,
                         std::exception_ptr inner = nullptr)
        : Exception(std::move(message), std::move(inner)), m_error(error), m_statusCode(statusCode) {}
    HttpRequestError Error() const noexcept { return m_error; }
    int StatusCode() const noexcept { return m_statusCode; }

private:
    HttpRequestError m_error;
    int m_statusCode;
};

// A read or write of an HTTP body that failed part-way.
class HttpIoException : public IoError {
public:
    HttpIoException(QString message, HttpRequestError error, std::exception_ptr inner = nullptr)
        : IoError(std::move(message), std::move(inner)), m_error(error) {}
    HttpRequestError Error() const noexcept { return m_error; }

private:
    HttpRequestError m_error;
};

template <typename T>
bool IsExactly(const std::exception& e) { return typeid(e) == typeid(T); }

// The message of any exception: ours, or the UTF-8 what() of a foreign one.
QString MessageOf(const std::exception& e);
QString MessageOf(const std::exception_ptr& e);

// Calls fn with the exception held by e (fn takes const std::exception&); non-std exceptions are
// passed as a generic Exception. Does nothing for a null pointer.
template <typename Fn>
void VisitException(const std::exception_ptr& e, Fn&& fn) {
    if (!e) return;
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        fn(ex);
    } catch (...) {
        fn(Exception(QStringLiteral("unknown failure")));
    }
}

}  // namespace Lexiwand::Platform
