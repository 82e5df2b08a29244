#pragma once
// Decides whether a failure is an ordinary network failure (shown softly, not reported) and gives
// the text shown for it; turns Qt network reply errors into the program's exceptions.

#include "Platform/Exceptions.h"

#include <QNetworkReply>
#include <QString>
#include <exception>
#include <optional>

namespace Lexiwand::Helpers {

class NetworkFailure {
public:
    // The failure itself is a failure to reach the server.
    static bool IsWireFailure(const std::exception_ptr& error);
    // The failure or any failure in its inner chain is a wire failure.
    static bool IsConnectionFailure(const std::exception_ptr& error);
    // A wire failure, a disposed object, a cancellation, a blocked connection or a gateway that is
    // not configured: none of them is reported to crash reporting.
    static bool IsExpected(const std::exception_ptr& error);
    // The text to show for an expected failure (the message itself for a blocked connection and an
    // unconfigured gateway); nothing for any other.
    static std::optional<QString> Describe(const std::exception_ptr& error);

    // The request error kind of a reply error code (HTTP status errors are Unknown).
    static Platform::HttpRequestError Classify(QNetworkReply::NetworkError code);
    // The exception a failed reply stands for: a cancellation for an aborted or timed-out reply,
    // otherwise an HttpRequestException carrying the kind and the HTTP status (0 when none).
    static std::exception_ptr FromReply(QNetworkReply::NetworkError code, const QString& message, int httpStatus);
};

}  // namespace Lexiwand::Helpers
