#pragma once
// Asks the gateway once per start whether a newer version exists and publishes the verdict
// (Status, LatestVersion) on the UI thread. A locally built package ("CN=Local" in its publisher)
// never asks. Failures leave it up to date.

#include "Platform/Event.h"
#include "Platform/Tasks.h"
#include "Utils/Gateway/API.h"
#include "Utils/Gateway/GatewayEnums.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace Lexiwand::Utils::Gateway {

class UpdateService {
public:
    static UpdateService& Instance();

    UpdateStatus Status() const;
    std::optional<QString> LatestVersion() const;
    // "Status" and "LatestVersion", on the UI thread.
    Platform::Event<QString> PropertyChanged;

    // `api` null: the process's gateway client; `publisher` empty: the package's.
    Platform::Task<void> CheckAsync(std::shared_ptr<API> api = nullptr, QString publisher = {});
    // Opens the download address (https only) with the desktop's handler; nothing without one.
    Platform::Task<void> OpenDownloadAsync();

    // "2.4.1.0" → "2.4.1"; text that is not a version of three or more parts stays as it is.
    static QString DisplayVersion(const QString& latest);
    // Seam for tests: how the address is opened.
    std::function<bool(const QUrl&)> Launcher;

private:
    void Apply(const CheckVersionResponse& answer);

    mutable std::mutex m_mutex;
    UpdateStatus m_status = UpdateStatus::UpToDate;
    std::optional<QString> m_latest;
    std::optional<QString> m_url;
};

}  // namespace Lexiwand::Utils::Gateway
