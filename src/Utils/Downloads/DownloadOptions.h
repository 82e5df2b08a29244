#pragma once
// The limits of a download, in one place so that tests can shrink them.

#include <QList>
#include <QSslCertificate>
#include <chrono>
#include <cstdint>

namespace Lexiwand::Utils::Downloads {

struct DownloadOptions {
    using Ms = std::chrono::milliseconds;
    Ms ProbeLimit{6000};              // a route must answer a one-byte request within this
    Ms SilenceLimit{15000};           // no byte for longer ends the attempt (server silent)
    Ms SlowWindow{30000};             // the rate is judged over windows this long
    int64_t MinimumBytesPerSecond = 8192;
    Ms WatchdogInterval{500};
    Ms RetryPause{1000};
    int64_t AdvancingBytes = 65536;   // an attempt that moved this much does not count as failed
    int MaxFailedAttempts = 4;        // consecutive failed attempts that end the download
    int MaxRedirects = 5;             // only to https addresses
    Ms ErrorAnswerGrace{1000};        // an error answer (404, 416) ended at its headers may finish its body
    // Certificate authorities trusted besides the system's. Production leaves it empty; tests
    // trust their own loopback server through it.
    QList<QSslCertificate> ExtraCaCertificates;
};

}  // namespace Lexiwand::Utils::Downloads
