// lexiwand-gateway [--ca PEM] COMMAND …: talks to the configured vendor gateway (LEXIWAND_GATEWAYS
// or gateway.json) the way the program does.
//   check                              race the gateways, print the route and the version verdict
//   quota                              both quota buckets (device-signed)
//   lexinook WORD CONTEXT [DEF TR OCR] the vendor dictionary's entry (languages default en, ru, en)
//   explain HEADWORD CONTEXT [LANG]    the streamed explanation, piece by piece
//   tts TEXT LANG FILE                 spoken audio into FILE (application-signed)
//   set-app-key                        reads the 16-hex-digit application key from stdin into the
//                                      desktop secret store
// --ca trusts one more certificate authority (a test gateway); verification is never switched off.

#include "Platform/Exceptions.h"
#include "Platform/Tasks.h"
#include "Utils/Gateway/Client/AppKeyStore.h"
#include "Utils/Gateway/Client/GatewayClientFactory.h"
#include "Utils/Gateway/GatewayExceptions.h"

#include <QCoreApplication>
#include <QFile>
#include <QSslCertificate>
#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <string>

using namespace Lexiwand;
using namespace Lexiwand::Utils::Gateway;

namespace {

// Runs one gateway command per process: main settles --ca and set-app-key itself, then builds a
// client from the configured options and blocks on the coroutine Run until the command ends.
// Because set-app-key is handled before the options are read, the key can be stored with no
// gateway configured. Run writes its results to stdout, while usage and error messages go to
// stderr. The exit status is 0 on success, 2 for wrong usage or a --ca path without certificates,
// and 1 when no gateway is configured or an exception is caught.
void Print(const QString& text) { std::fputs(text.toUtf8().constData(), stdout); }

// An absent bucket prints as "none"; one with Used 3, Limit 20 and ResetInSeconds 60 prints "3 of
// 20 used, resets in 60 s".
QString Quota(const std::optional<SessionQuota>& quota) {
    if (!quota) return QStringLiteral("none");
    return QStringLiteral("%1 of %2 used, resets in %3 s").arg(quota->Used).arg(quota->Limit).arg(quota->ResetInSeconds);
}

int Usage() {
    std::fprintf(stderr,
                 "usage: lexiwand-gateway [--ca PEM] check|quota|lexinook WORD CONTEXT [DEF TR OCR]|"
                 "explain HEADWORD CONTEXT [LANG]|tts TEXT LANG FILE|set-app-key\n");
    return 2;
}

// The key arrives on stdin, so it never becomes a command-line argument. An exception from the
// write skips the success message and goes to the handlers in main.
int SetAppKey() {
    std::string line;
    std::getline(std::cin, line);
    // Trimming drops a trailing carriage return or stray blanks, which getline leaves in the line.
    SecretBytes key(QByteArray::fromStdString(line).trimmed());
    std::fill(line.begin(), line.end(), '\0');
    Platform::RunSync(AppKeyStore::WriteAsync(key));
    std::fprintf(stderr, "lexiwand-gateway: the application key is stored\n");
    return 0;
}

// Takes client and args by value, so the coroutine frame owns them across every suspension. args
// must not be empty, because takeFirst needs an element.
Platform::Task<int> Run(std::shared_ptr<GatewayClient> client, QStringList args) {
    // Removing the command makes the operands start at index 0: for "tts TEXT LANG FILE", arg(0)
    // is TEXT and arg(2) is FILE.
    const QString command = args.takeFirst();
    // A missing operand yields the fallback, or an empty string when none is given, so optional
    // operands need no size check.
    const auto arg = [&](int i, const char* fallback = nullptr) {
        return i < args.size() ? args[i] : QString::fromUtf8(fallback ? fallback : "");
    };
    if (command == QStringLiteral("check")) {
        co_await client->EnsureClientAsync(false, {});
        const GatewayRoute route = client->Route();
        Print(QStringLiteral("route %1 %2\n").arg(route.BaseAddress.toString(), route.UseProxy ? QStringLiteral("(system proxy)") : QStringLiteral("(direct)")));
        const auto version = co_await client->CheckVersion({});
        // Without a verdict only the route line appears, and the status is still 0.
        if (version)
            Print(QStringLiteral("version %1, latest %2\n").arg(EnumMemberName(version->Status), version->Latest));
        co_return 0;
    }
    if (command == QStringLiteral("quota")) {
        const auto quota = co_await client->GetQuota({});
        Print(QStringLiteral("popup: %1\nscreen: %2\n").arg(Quota(quota ? quota->Popup : std::nullopt), Quota(quota ? quota->Screen : std::nullopt)));
        co_return 0;
    }
    if (command == QStringLiteral("lexinook") && args.size() >= 2) {
        // Languages are positional: "lexinook bank river ru" sets only the definition language,
        // leaving translation at "ru" and OCR at "en". To give the OCR language, the two before it
        // must be given too.
        LexinookRequest request{arg(0), arg(1), arg(2, "en"), arg(3, "ru"), std::nullopt, std::nullopt, arg(4, "en")};
        const auto [entry, quota] = co_await client->LexinookWithQuota(request, QString(), {});
        Print(QStringLiteral("%1 [%2]\n%3\n%4\n").arg(entry.DisplayForm, entry.LanguageTag, entry.Definition, entry.Translation));
        if (const auto parts = LexinookPart::ToCardText(entry.Parts)) Print(*parts + QLatin1Char('\n'));
        Print(QStringLiteral("quota: %1\n").arg(Quota(quota)));
        co_return 0;
    }
    if (command == QStringLiteral("explain") && args.size() >= 2) {
        auto stream = client->LexinookExplain(arg(0), arg(1), arg(2, "en"), QString(), QString(), QString(), {});
        // Both begin() and the increment are awaited, since each may have to wait for the next
        // piece to arrive.
        auto it = co_await stream.begin();
        while (it != stream.end()) {
            Print(*it);
            // A piece need not end in a newline, so without the flush it could sit in the stdio
            // buffer instead of showing as it arrives.
            std::fflush(stdout);
            co_await ++it;
        }
        Print(QStringLiteral("\n"));
        co_return 0;
    }
    if (command == QStringLiteral("tts") && args.size() >= 3) {
        const QByteArray audio = co_await client->TTS(arg(0), arg(1), {});
        QFile out(arg(2));
        // Opening with WriteOnly truncates an existing file. A failed write returns -1 and a
        // partial one a smaller count, so comparing with the size catches both.
        if (!out.open(QIODevice::WriteOnly) || out.write(audio) != audio.size())
            throw Platform::IoError(QStringLiteral("Cannot write %1.").arg(arg(2)));
        Print(QStringLiteral("%1 bytes\n").arg(audio.size()));
        co_return 0;
    }
    // Reached by an unknown command and by a known one with too few operands, since the size
    // checks are part of the conditions above.
    co_return Usage();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QList<QSslCertificate> authorities;
    // The option counts only in first place and with a path after it; a lone "--ca" is left in
    // args and taken as the command name.
    if (args.size() >= 2 && args[0] == QStringLiteral("--ca")) {
        authorities = QSslCertificate::fromPath(args[1]);
        if (authorities.isEmpty()) {
            std::fprintf(stderr, "lexiwand-gateway: no certificate in %s\n", qPrintable(args[1]));
            return 2;
        }
        // Drops the option and its path, so that args[0] is the command from here on.
        args = args.mid(2);
    }
    if (args.isEmpty()) return Usage();
    try {
        if (args[0] == QStringLiteral("set-app-key")) return SetAppKey();
        std::optional<GatewayClient::Options> options = GatewayClientFactory::ConfiguredOptions();
        if (!options) {
            std::fprintf(stderr, "lexiwand-gateway: no gateway configured: set LEXIWAND_GATEWAYS or write %s\n",
                         qPrintable(GatewayConfig::DefaultFile()));
            return 1;
        }
        options->Http.ExtraCaCertificates = authorities;
        options->WatchNetwork = false;
        auto client = GatewayClient::Create(std::move(*options));
        return Platform::RunSync(Run(client, args));
    } catch (const QuotaReachedException& quota) {
        // Detail() belongs to this exception type, so it has a handler of its own ahead of the
        // general one.
        std::fprintf(stderr, "lexiwand-gateway: %s (%s)\n", quota.what(), qPrintable(quota.Detail()));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "lexiwand-gateway: %s\n", error.what());
    }
    return 1;
}
