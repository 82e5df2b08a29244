#pragma once
// How far an AnkiConnect exchange got; the values are stored and compared, keep them.

#include <QString>

namespace Lexiwand::Core::SavedWords::Sync {

enum class AnkiConnectStatus {
    NotReachable = 0,      // no answer: connection failure, an HTTP error status, or a probe time-out
    PermissionDenied = 1,  // AnkiConnect answered without granting access
    Ready = 2,             // access granted; calls may follow
    Rejected = 3,          // AnkiConnect answered with an error or an empty reply
    ConnectionLost = 4,    // the exchange broke in transport during a call
};

// The member's name ("NotReachable", ...); resource keys and messages are built from it.
QString AnkiConnectStatusName(AnkiConnectStatus status);

}  // namespace Lexiwand::Core::SavedWords::Sync
