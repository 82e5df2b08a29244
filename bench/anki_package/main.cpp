// Anki package writer benchmark: 1,000 notes with 1,000 JPEG media of about 100 KB written to a
// package, time and peak memory, next to npm anki-apkg-export@4.0.3 writing the same notes and
// media in the same run. A second media size shows whether memory depends on the media's total.
//
// usage: anki_package [NOTES]   (run scripts/setup first: the peer comes from the data cache)
#include "AnkiPackage/AnkiFileWriter.h"
#include "AnkiPackageSample.h"
#include "Platform/Exceptions.h"
#include "Platform/Tasks.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <cmath>
#include <cstdio>
#include <optional>

using namespace Lexiwand;
using namespace Lexiwand::AnkiPackage;

namespace {

// One writer's result for one media size, filled by WriteOurs or WritePeer and read by Print and
// main.
struct Figures {
    double seconds = 0;
    double peakMb = 0;      // peak resident memory of the process while writing
    // A negative value means it was not measured, and Print then leaves out the note about the
    // start.
    double startMb = -1;    // resident memory when the write started (ours only)
};

// The field is given with its colon, so the rest of the line is padding, the number and the unit.
// "VmRSS:    20480 kB" is cut after the colon, trimmed and split at the space, which gives 20480.
// Returns 0 when the file cannot be opened or has no such field.
qint64 StatusKb(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// Side of a noise picture whose JPEG is about targetBytes.
int PictureSide(qint64 targetBytes) {
    // The size of a noise JPEG grows roughly with its area, so each round multiplies the side by
    // the square root of target over actual size. If the 100 px picture came to 25,600 bytes and
    // the target is 102,400, the next side is 100 * sqrt(4) = 200. Headers and rounding make the
    // first step inexact, hence three rounds.
    int side = 100;
    for (int round = 0; round < 3; ++round) {
        cv::Mat picture(side, side, CV_8UC3);
        // The fixed seed gives the same noise on each run. The upper bound is exclusive, so 256
        // covers the full byte range.
        cv::RNG(7).fill(picture, cv::RNG::UNIFORM, cv::Scalar::all(0), cv::Scalar::all(256));
        std::vector<uchar> bytes;
        cv::imencode(".jpg", picture, bytes, {cv::IMWRITE_JPEG_QUALITY, 90});
        side = static_cast<int>(std::lround(side * std::sqrt(double(targetBytes) / double(bytes.size()))));
    }
    return side;
}

// Writes in this process, so memory left over from earlier steps counts towards the figures. That
// is why the peak is reset first and the starting level is returned beside it.
Figures WriteOurs(const AnkiCollection& collection, const QString& package) {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    // Without the reset, VmHWM would still hold the peak of building the pictures, and the second
    // media size could report the peak of the first.
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");  // restarts the peak (VmHWM) from now
    clear.close();
    const double startMb = StatusKb("VmRSS:") / 1024.0;
    QElapsedTimer timer;
    timer.start();
    Platform::RunSync(AnkiFileWriter::WriteToFileAsync(package, collection));
    // A braced list is evaluated from left to right, so the clock is read before the status file
    // is opened and parsed.
    return {timer.nsecsElapsed() / 1e9, StatusKb("VmHWM:") / 1024.0, startMb};
}

// Hands the collection to a Node script through a manifest and takes back the time and memory that
// the script itself reports. Returns nullopt when the peer is not installed, the manifest cannot
// be opened or the script fails; main then prints that the peer is not available and goes on.
std::optional<Figures> WritePeer(const AnkiCollection& collection, const QString& folder) {
    const QString peer = qEnvironmentVariable("LEXIWAND_TESTDATA", QStringLiteral("/var/cache/lexiwand/testdata")) +
                         QStringLiteral("/anki/anki-apkg-export/package");
    if (!QFileInfo::exists(peer + QStringLiteral("/dist/index.js"))) return std::nullopt;
    QJsonArray notes, media;
    // The peer's notes have two sides, so the first field becomes the front and the others are
    // joined into the back: fields A, B, C give front A and back B and C with a line break
    // between.
    for (const auto& [id, note] : collection.Notes())
        notes.append(QJsonObject{{QStringLiteral("front"), note.Fields.value(0)},
                                 {QStringLiteral("back"), note.Fields.mid(1).join(QStringLiteral("<br>"))}});
    // The manifest carries paths rather than picture bytes, so the media files must stay in place
    // until the script has ended.
    for (const auto& [name, resource] : collection.Media())
        media.append(QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("path"), resource.FilePath}});
    const QString manifest = folder + QStringLiteral("/manifest.json");
    QFile file(manifest);
    if (!file.open(QIODevice::WriteOnly)) return std::nullopt;
    file.write(QJsonDocument(QJsonObject{{QStringLiteral("notes"), notes}, {QStringLiteral("media"), media}}).toJson());
    // Closing flushes the manifest to disk before the script opens it.
    file.close();

    QProcess node;
    node.start(QStringLiteral("node"), {QStringLiteral(LEXIWAND_BENCH_DIR "/peer_anki_apkg_export.js"), peer, manifest,
                                        folder + QStringLiteral("/peer.apkg")});
    // -1 waits without a time limit. The call also returns false when node cannot be started.
    if (!node.waitForFinished(-1) || node.exitCode() != 0) {
        std::fprintf(stderr, "peer failed: %s\n", node.readAllStandardError().constData());
        return std::nullopt;
    }
    const QJsonObject result = QJsonDocument::fromJson(node.readAllStandardOutput()).object();
    // startMb keeps its default of -1 here.
    return Figures{result[QStringLiteral("seconds")].toDouble(), result[QStringLiteral("maxRssKb")].toDouble() / 1024.0};
}

// The column widths match those of the heading that main prints, so change both together.
void Print(const char* writer, int notes, const Sample::SampleCollection& sample, const Figures& figures) {
    std::printf("%-32s %6d %6d %10.1f %9.2f %12.1f", writer, notes, sample.mediaCount, sample.mediaBytes / 1048576.0,
                figures.seconds, figures.peakMb);
    if (figures.startMb >= 0) std::printf("  (%.1f MB when the write started)", figures.startMb);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int notes = argc > 1 ? std::atoi(argv[1]) : 1000;
    try {
        std::printf("%-32s %6s %6s %10s %9s %12s\n", "writer", "notes", "media", "media MB", "time s", "peak RSS MB");
        std::optional<Figures> ours100, peer100;
        // The number of notes is the same in both rounds and only the picture size changes, so a
        // peak that hardly moves between them does not depend on the media's total.
        for (const qint64 targetBytes : {100 * 1024, 25 * 1024}) {
            // Holds the pictures, the manifest and both packages of one round, and is deleted
            // before the next round begins.
            QTemporaryDir folder;
            Sample::SampleOptions options;
            options.noteCount = notes;
            options.mediaFolder = folder.path();
            options.imageSide = PictureSide(targetBytes);
            const auto sample = Sample::BuildSampleCollection(options);
            const QString label = QStringLiteral("(%1 KB media)").arg(targetBytes / 1024);
            const Figures ours = WriteOurs(*sample.collection, folder.filePath(QStringLiteral("ours.apkg")));
            Print(qPrintable(QStringLiteral("Lexiwand ") + label), notes, sample, ours);
            const auto peer = WritePeer(*sample.collection, folder.path());
            if (peer) Print(qPrintable(QStringLiteral("anki-apkg-export ") + label), notes, sample, *peer);
            else std::printf("anki-apkg-export: not available (run scripts/setup)\n");
            if (targetBytes == 100 * 1024) {
                ours100 = ours;
                peer100 = peer;
            }
        }
        // Needs both figures, so the line is left out when the peer did not run. 6.0 s against 1.5
        // s prints 4.0x.
        if (ours100 && peer100)
            std::printf("\nLexiwand is %.1fx faster than anki-apkg-export on the 100 KB media (target: 3x)\n",
                        peer100->seconds / ours100->seconds);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "anki_package: %s\n", qPrintable(Platform::MessageOf(e)));
        return 1;
    }
}
