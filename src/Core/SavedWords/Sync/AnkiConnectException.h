#pragma once
// A failed AnkiConnect call and how far it got. Without a message the status name is the message.

#include "Core/SavedWords/Sync/AnkiConnectStatus.h"
#include "Platform/Exceptions.h"

namespace Lexiwand::Core::SavedWords::Sync {

class AnkiConnectException : public Platform::Exception {
public:
    explicit AnkiConnectException(AnkiConnectStatus status, QString message = {}, std::exception_ptr inner = nullptr);
    AnkiConnectStatus Status() const noexcept { return m_status; }

private:
    AnkiConnectStatus m_status;
};

}  // namespace Lexiwand::Core::SavedWords::Sync
