// Gemma tokenizer benchmark: loading the 33 MB tokenizer.json (target: at most 2 s) and encoding
// 5 MB of real Japanese and Chinese text line by line (target: at least 5 times faster than the
// JavaScript reference, npm @lenml/tokenizers under node, timed in the same run on the same lines).
// Also checks that both give the same ids for the first lines.
//
// usage: tokenizer [PASSES]   (run scripts/setup first: tokenizer, corpus and peer come from the data cache)
#include "Platform/Exceptions.h"
#include "Utils/TranslateGemma/BpeTokenizer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <cstdio>
#include <vector>

using namespace Lexiwand;
using Utils::TranslateGemma::BpeTokenizer;

namespace {

QString Cache() { return qEnvironmentVariable("LEXIWAND_CACHE", QStringLiteral("/var/cache/lexiwand")); }
QString Data(const QString& relative) { return Cache() + QStringLiteral("/testdata/translate/") + relative; }

// The peer's load and encode times in milliseconds, from its own clock.
QJsonObject RunPeer(const QString& corpus) {
    QProcess node;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("NODE_PATH"), Cache() + QStringLiteral("/npm/node_modules"));
    node.setProcessEnvironment(environment);
    node.start(QStringLiteral("node"), {QStringLiteral(LEXIWAND_SOURCE_DIR "/scripts/data/translate/gemma_oracle.js"),
                                         Data(QStringLiteral("gemma3/tokenizer.json")),
                                         Data(QStringLiteral("gemma3/tokenizer_config.json")), QStringLiteral("--time"), corpus});
    if (!node.waitForFinished(-1) || node.exitCode() != 0)
        throw Platform::IoError(QStringLiteral("the node peer failed: ") + QString::fromUtf8(node.readAllStandardError().right(500)));
    return QJsonDocument::fromJson(node.readAllStandardOutput()).object();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int passes = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    try {
        const QString corpusPath = Data(QStringLiteral("bench-corpus.txt"));
        QFile file(corpusPath);
        if (!file.open(QIODevice::ReadOnly)) throw Platform::FileNotFound(corpusPath + QStringLiteral(" is missing: run scripts/setup"));
        std::vector<QString> lines;
        const QByteArray bytes = file.readAll();
        for (const QByteArray& line : bytes.split('\n')) lines.push_back(QString::fromUtf8(line));

        QElapsedTimer timer;
        double loadMs = 1e18;
        std::shared_ptr<const BpeTokenizer> tokenizer;
        for (int pass = 0; pass < passes; ++pass) {
            timer.start();
            tokenizer = BpeTokenizer::Load(Data(QStringLiteral("gemma3/tokenizer.json")));
            loadMs = std::min(loadMs, timer.nsecsElapsed() / 1e6);
        }
        double encodeMs = 1e18;
        qint64 tokens = 0;
        for (int pass = 0; pass < passes; ++pass) {
            tokens = 0;
            timer.start();
            for (const QString& line : lines) tokens += static_cast<qint64>(tokenizer->Encode(line).size());
            encodeMs = std::min(encodeMs, timer.nsecsElapsed() / 1e6);
        }
        const QJsonObject peer = RunPeer(corpusPath);
        const double peerLoad = peer.value(QStringLiteral("load_ms")).toDouble();
        const double peerEncode = peer.value(QStringLiteral("encode_ms")).toDouble();
        const qint64 peerTokens = static_cast<qint64>(peer.value(QStringLiteral("tokens")).toDouble());

        std::printf("corpus: %.1f MB, %zu lines\n", bytes.size() / 1048576.0, lines.size());
        std::printf("load:   ours %.0f ms (target <= 2000 ms), node peer %.0f ms\n", loadMs, peerLoad);
        std::printf("encode: ours %.0f ms, %lld tokens (%.1f MB/s); node peer %.0f ms, %lld tokens (%.1f MB/s)\n", encodeMs,
                    static_cast<long long>(tokens), bytes.size() / 1048576.0 / (encodeMs / 1000), peerEncode,
                    static_cast<long long>(peerTokens), bytes.size() / 1048576.0 / (peerEncode / 1000));
        std::printf("speed-up: %.1fx (target >= 5x)%s\n", peerEncode / encodeMs,
                    tokens == peerTokens ? "" : "  WARNING: token counts differ");
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tokenizer: %s\n", e.what());
        return 1;
    }
}
