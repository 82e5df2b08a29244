#pragma once
// A downloader over the loopback file server: limits generous enough for a loaded machine (the
// watchdog's own tests shrink them), quick retries, the test authority trusted and no proxy.

#include "Utils/Downloads/DownloadOptions.h"
#include "Utils/Downloads/DownloadRoute.h"
#include "support/LoopbackFileServer.h"

#include <optional>

namespace Lexiwand::Testing {

inline Utils::Downloads::DownloadOptions LoopbackDownloadOptions() {
    using namespace std::chrono_literals;
    Utils::Downloads::DownloadOptions options;
    options.ProbeLimit = 2000ms;
    options.SilenceLimit = 10000ms;
    options.SlowWindow = 20000ms;
    options.WatchdogInterval = 50ms;
    options.RetryPause = 10ms;
    options.ExtraCaCertificates = {TestCertificates::Get().Authority};
    return options;
}

inline Utils::Downloads::ProxyLookup NoProxy() {
    return [](const QUrl&) -> std::optional<QUrl> { return std::nullopt; };
}

}  // namespace Lexiwand::Testing
