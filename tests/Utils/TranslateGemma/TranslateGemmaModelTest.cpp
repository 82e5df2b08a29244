#include "Utils/TranslateGemma/TranslateGemmaModel.h"

#include "Platform/Exceptions.h"
#include "Utils/Downloads/LexiwandServerDownload.h"
#include "Utils/TranslateGemma/ModelVerification.h"
#include "Utils/TranslateGemma/TranslateGemmaHardware.h"
#include "Utils/TranslateGemma/TranslateGemmaService.h"
#include "TranslateTestData.h"
#include "support/LoopbackFileServer.h"

#include <QCryptographicHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Lexiwand::Utils::TranslateGemma;
using namespace Lexiwand::Utils::TranslateGemma::Models;
using namespace std::chrono_literals;
using Lexiwand::Helpers::TransferProgress;
using Lexiwand::Helpers::TransferStage;
using Lexiwand::Testing::WriteFile;

namespace {

// Keeps the CPU variant's id and file list and replaces only the estimated size, so that progress
// and remaining bytes can be checked with small numbers.
TranslateGemmaVariant SmallVariant(int64_t approximate) {
    TranslateGemmaVariant variant = TranslateGemmaVariant::Cpu();
    variant.ApproximateBytes = approximate;
    return variant;
}

TEST(TranslateGemmaModel, InstalledMeansEveryFileExists) {
    // BytesToGo starts from the variant's estimate and not from a sum of real file sizes, hence
    // 100 while the folder does not exist yet.
    QTemporaryDir dir;
    const TranslateGemmaModel model(SmallVariant(100), dir.filePath(QStringLiteral("cpu")));
    EXPECT_FALSE(model.IsInstalled());
    EXPECT_EQ(model.DiskUsageBytes(), 0);
    EXPECT_EQ(model.BytesToGo(), 100);
    QDir().mkpath(model.FolderPath());
    for (const QString& file : model.Variant().Files)
        if (file != u"NOTICE.txt") WriteFile(QDir(model.FolderPath()).filePath(file), {});
    EXPECT_FALSE(model.IsInstalled());  // all but NOTICE.txt
    WriteFile(QDir(model.FolderPath()).filePath(QStringLiteral("NOTICE.txt")), {});
    EXPECT_TRUE(model.IsInstalled());   // eight empty files still count

    // model.onnx.data is already there with 0 bytes, so the 30 bytes of its partial are not
    // subtracted. Only the 50 of tokenizer.json are; counting both would give 20.
    WriteFile(QDir(model.FolderPath()).filePath(QStringLiteral("model.onnx.data.partial")), QByteArray(30, 'x'));
    WriteFile(QDir(model.FolderPath()).filePath(QStringLiteral("tokenizer.json")), QByteArray(50, 'x'));
    EXPECT_EQ(model.BytesToGo(), 100 - 50);  // a finished file wins over its partial
    // Disk usage, unlike BytesToGo, counts whatever lies in the folder, partials and subfolders
    // included: 30 + 50 + 7 = 87.
    QDir().mkpath(model.FolderPath() + QStringLiteral("/sub"));
    WriteFile(model.FolderPath() + QStringLiteral("/sub/extra"), QByteArray(7, 'x'));
    EXPECT_EQ(model.DiskUsageBytes(), 30 + 50 + 7);
    // Now 250 bytes are present against an estimate of 100.
    WriteFile(QDir(model.FolderPath()).filePath(QStringLiteral("model.onnx")), QByteArray(200, 'x'));
    EXPECT_EQ(model.BytesToGo(), 0);  // never negative

    EXPECT_TRUE(model.Delete());
    EXPECT_FALSE(QFileInfo::exists(model.FolderPath()));
    EXPECT_TRUE(model.Delete());  // nothing left to delete is still success
}

// Units change at exact powers of 1024, and only GB has a decimal, with the separator of the
// locale. Smaller units are cut off, not rounded: 1048575 bytes are 1023.999 KB and show as "1023
// KB", since rounding would give "1024 KB". 2730000000 / 1073741824 is 2.54 and shows as "2.5 GB".
TEST(TranslateGemmaModel, FormatBytes) {
    struct Case {
        int64_t bytes;
        const char* english;
        const char* german;
    } cases[] = {
        {1073741824, "1.0 GB", "1,0 GB"}, {2730000000, "2.5 GB", "2,5 GB"}, {1048576, "1 MB", "1 MB"},
        {1048575, "1023 KB", "1023 KB"},  {1072693248, "1023 MB", "1023 MB"}, {500, "0 KB", "0 KB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(TranslateGemmaModel::FormatBytes(c.bytes, QLocale(QLocale::English)), QString::fromLatin1(c.english));
        EXPECT_EQ(TranslateGemmaModel::FormatBytes(c.bytes, QLocale(QLocale::German)), QString::fromLatin1(c.german));
    }
}

TEST(TranslateGemmaHardware, Support) {
    // The cast comes before the shift because 6 << 30 does not fit in a 32-bit int.
    const int64_t sixGiB = int64_t(6) << 30;
    // A missing AVX2 decides the result for both variants, whatever the card. After that only the
    // graphics variant looks at video memory, where 0 means no usable adapter and the 6 GiB limit
    // itself is enough.
    struct Case {
        const char* name;
        bool avx2;
        int64_t videoMemory;
        TranslateGemmaSupport cpu, gpu;
    } cases[] = {
        {"no AVX2 with a large card", false, int64_t(24) << 30, TranslateGemmaSupport::NoAvx2, TranslateGemmaSupport::NoAvx2},
        {"no usable adapter", true, 0, TranslateGemmaSupport::Supported, TranslateGemmaSupport::NoGpu},
        {"6 GiB exactly", true, sixGiB, TranslateGemmaSupport::Supported, TranslateGemmaSupport::Supported},
        {"one byte less", true, sixGiB - 1, TranslateGemmaSupport::Supported, TranslateGemmaSupport::NotEnoughVideoMemory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both probes share one counter. Three checks on one object may raise it to 2 at most, and
        // a case may stay below that, since a result settled by AVX2 needs no video memory.
        int probes = 0;
        const TranslateGemmaHardware hardware({[&] { ++probes; return c.avx2; }, [&] { ++probes; return c.videoMemory; }});
        EXPECT_EQ(hardware.Check(TranslateGemmaVariant::Cpu()), c.cpu);
        EXPECT_EQ(hardware.Check(TranslateGemmaVariant::Gpu()), c.gpu);
        EXPECT_EQ(hardware.Check(TranslateGemmaVariant::Gpu()), c.gpu);
        EXPECT_LE(probes, 2);  // each value measured once
    }
    // Here: no graphics path, so the graphics build never runs.
    EXPECT_NE(TranslateGemmaHardware().Check(TranslateGemmaVariant::Gpu()), TranslateGemmaSupport::Supported);
}

// LexiwandAI has no local model: ModelFor gives null, its support does not depend on the hardware,
// and asking for its translator is an error. The other engines lead to the variant they were built
// with. The probes report AVX2 and no video memory, hence NoGpu.
TEST(TranslateGemmaService, EnginesAndTheirModels) {
    QTemporaryDir dir;
    TranslateGemmaService service(std::make_shared<TranslateGemmaModel>(TranslateGemmaVariant::Cpu(), dir.filePath(QStringLiteral("cpu"))),
                                  std::make_shared<TranslateGemmaModel>(TranslateGemmaVariant::Gpu(), dir.filePath(QStringLiteral("gpu"))),
                                  {[] { return true; }, [] { return int64_t(0); }});
    EXPECT_EQ(service.ModelFor(TranslationEngine::LexiwandAI), nullptr);
    EXPECT_EQ(service.ModelFor(TranslationEngine::TranslateGemmaGpu)->Variant().Id, QStringLiteral("gpu"));
    EXPECT_EQ(service.CheckSupport(TranslationEngine::LexiwandAI), TranslateGemmaSupport::Supported);
    EXPECT_EQ(service.CheckSupport(TranslationEngine::TranslateGemmaGpu), TranslateGemmaSupport::NoGpu);
    // Compares addresses: the translator has to work on the very model object the service hands
    // out, not on a copy with a state of its own.
    EXPECT_EQ(&service.TranslatorFor(TranslationEngine::TranslateGemmaCpu)->Model(),
              service.ModelFor(TranslationEngine::TranslateGemmaCpu).get());
    EXPECT_THROW(service.TranslatorFor(TranslationEngine::LexiwandAI), Lexiwand::Platform::ArgumentError);
    service.Dispose();
}

// ---- download from a loopback file server ----------------------------------------------------------

class ModelDownloadTest : public ::testing::Test {
protected:
    // Each body is the file's name repeated 1000 times plus once per character, so "NOTICE.txt"
    // gives 10 * 1010 = 10100 bytes. Bodies differ between files, so a file stored under the wrong
    // name would be noticed. The manifest is written last because it is computed from m_bodies.
    void SetUp() override {
        // Eight small files with the variant's names, served where the model's server paths point.
        for (const QString& name : TranslateGemmaVariant::FileNames()) {
            const QByteArray body = name.toUtf8().repeated(1000 + name.size());
            m_bodies[name] = body;
            Lexiwand::Testing::ServedFile served;
            served.Data = body;
            served.ETag = "\"v1\"";
            m_server.Serve(TranslateGemmaModel::ServerPath(TranslateGemmaVariant::Cpu(), name).toUtf8(), served);
            m_total += body.size();
        }
        Lexiwand::Utils::Downloads::DownloadOptions options;
        // Short limits and pauses keep a failing transfer from holding up the test run.
        options.ProbeLimit = 2000ms;
        options.RetryPause = 10ms;
        options.WatchdogInterval = 50ms;
        options.ExtraCaCertificates = {Lexiwand::Testing::TestCertificates::Get().Authority};
        m_downloader = std::make_shared<Lexiwand::Utils::Downloads::LexiwandServerDownload>(
            Lexiwand::Utils::Downloads::FileServers{{m_server.BaseUrl()}}, options,
            [](const QUrl&) -> std::optional<QUrl> { return std::nullopt; });
        WriteManifest({});
    }

    // Writes the size and digest of each body under the "cpu" key. For the file named in `corrupt`
    // one bit of the digest is flipped while the size stays right, so only the hash can reveal the
    // mismatch.
    void WriteManifest(const QString& corrupt) {
        QJsonObject files;
        for (auto it = m_bodies.begin(); it != m_bodies.end(); ++it) {
            QByteArray digest = QCryptographicHash::hash(it.value(), QCryptographicHash::Sha256);
            if (it.key() == corrupt) digest[0] = static_cast<char>(digest[0] ^ 1);
            files.insert(it.key(), QJsonObject{{QStringLiteral("Size"), static_cast<double>(it.value().size())},
                                               {QStringLiteral("Sha256"), QString::fromLatin1(digest.toHex())}});
        }
        WriteFile(m_dir.filePath(QStringLiteral("manifest.json")), QJsonDocument(QJsonObject{{QStringLiteral("cpu"), files}}).toJson());
    }

    // Tests that need another manifest write it before they call this, so they do not depend on
    // when the model reads the file.
    TranslateGemmaModel Model(int64_t approximate) {
        return TranslateGemmaModel(SmallVariant(approximate), m_dir.filePath(QStringLiteral("cpu")), m_downloader,
                                   Lexiwand::Testing::ManifestFrom(m_dir.filePath(QStringLiteral("manifest.json"))));
    }

    // Runs a download to its end and returns the exception, or null on success, so that a test can
    // look at the folder and the server before it rethrows. `reports` has to outlive the call, as
    // the callback writes through the pointer.
    std::exception_ptr Download(TranslateGemmaModel& model, std::vector<TransferProgress>* reports = nullptr) {
        // The lock keeps the vector intact if reports arrive on different threads. The callback
        // holds the mutex by shared_ptr, so it lives as long as the last copy of the callback.
        auto mutex = std::make_shared<std::mutex>();
        try {
            Lexiwand::Platform::RunSync(model.DownloadAsync(
                [reports, mutex](const TransferProgress& p) {
                    std::lock_guard lock(*mutex);
                    if (reports) reports->push_back(p);
                },
                {}));
            return nullptr;
        } catch (...) {
            return std::current_exception();
        }
    }

    // Members are destroyed in reverse order, so the fixture lets go of the downloader before the
    // server stops, and the folder is removed last.
    QTemporaryDir m_dir;
    Lexiwand::Testing::LoopbackFileServer m_server;
    std::shared_ptr<Lexiwand::Utils::Downloads::LexiwandServerDownload> m_downloader;
    QMap<QString, QByteArray> m_bodies;
    int64_t m_total = 0;
};

TEST_F(ModelDownloadTest, FetchesMissingFilesVerifiedWithProgressCapped) {
    // A finished file is skipped: it is neither asked for nor counted twice.
    QDir().mkpath(m_dir.filePath(QStringLiteral("cpu")));
    WriteFile(m_dir.filePath(QStringLiteral("cpu/NOTICE.txt")), m_bodies[QStringLiteral("NOTICE.txt")]);
    // With an estimate of half the real total, the received bytes would run past 100 percent if
    // they were not capped.
    const int64_t approximate = m_total / 2;  // the real total exceeds the estimate
    TranslateGemmaModel model = Model(approximate);
    std::vector<TransferProgress> reports;
    ASSERT_EQ(Download(model, &reports), nullptr);
    EXPECT_TRUE(model.IsInstalled());
    for (const QString& name : model.Variant().Files) {
        QFile file(QDir(model.FolderPath()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), m_bodies[name]) << name.toStdString();
    }
    for (const auto& request : m_server.Requests()) EXPECT_FALSE(request.Path.endsWith("NOTICE.txt"));
    ASSERT_FALSE(reports.empty());
    // Once set, the flag stays set for the remaining reports, so a single Connecting after the
    // first Downloading fails the test, whichever file it belongs to.
    bool downloading = false;
    for (const TransferProgress& p : reports) {
        EXPECT_EQ(p.TotalBytes, approximate);
        EXPECT_LE(p.BytesReceived, approximate);
        EXPECT_LE(p.Percent(), 100);
        if (downloading) EXPECT_NE(p.Stage, TransferStage::Connecting);  // later files' Connecting shows as Downloading
        downloading = downloading || p.Stage == TransferStage::Downloading;
    }
    // The last report has to reach the full estimate, or a progress bar would stop short of its
    // end.
    EXPECT_EQ(reports.back().BytesReceived, approximate);
    // Every file is recorded as verified: loading trusts it without hashing it again.
    EXPECT_NO_THROW(ModelVerification::Verify(model.FolderPath(), *model.ExpectedFiles()));
    // Nothing left to fetch: a second run asks for nothing.
    const int before = m_server.RequestCount();
    ASSERT_EQ(Download(model), nullptr);
    EXPECT_EQ(m_server.RequestCount(), before);
}

TEST_F(ModelDownloadTest, DigestMismatchFailsAndKeepsTheFinishedFiles) {
    // Only tokenizer.json gets a wrong digest; the server still delivers its proper body.
    WriteManifest(QStringLiteral("tokenizer.json"));
    TranslateGemmaModel model = Model(m_total);
    const std::exception_ptr failure = Download(model);
    ASSERT_NE(failure, nullptr);
    EXPECT_THROW(std::rethrow_exception(failure), Lexiwand::Platform::InvalidData);
    EXPECT_FALSE(model.IsInstalled());
    // The good file stays and need not be fetched again, while the refused one must not appear
    // under its final name, where IsInstalled would count it.
    EXPECT_TRUE(QFileInfo::exists(QDir(model.FolderPath()).filePath(QStringLiteral("genai_config.json"))));
    EXPECT_FALSE(QFileInfo::exists(QDir(model.FolderPath()).filePath(QStringLiteral("tokenizer.json"))));
}

TEST_F(ModelDownloadTest, NothingIsFetchedWithoutAConfiguration) {
    // Valid JSON without a "cpu" entry, so there are no sizes or digests to check against. The
    // download has to fail before its first request, and with InvalidOperation, which sets it
    // apart from the InvalidData of a wrong digest.
    WriteFile(m_dir.filePath(QStringLiteral("manifest.json")), "{}");
    TranslateGemmaModel model = Model(m_total);
    const std::exception_ptr failure = Download(model);
    ASSERT_NE(failure, nullptr);
    EXPECT_THROW(std::rethrow_exception(failure), Lexiwand::Platform::InvalidOperation);
    EXPECT_EQ(m_server.RequestCount(), 0);
}

TEST(ModelVerification, ASwappedFileFailsTheCheck) {
    QTemporaryDir dir;
    const QString folder = Lexiwand::Testing::CopyTinyModel(QStringLiteral("successor"), dir.path());
    WriteFile(dir.filePath(QStringLiteral("manifest.json")), Lexiwand::Testing::ManifestJson(folder));
    const auto expected = Lexiwand::Testing::ManifestFrom(dir.filePath(QStringLiteral("manifest.json")))().FilesFor(TranslateGemmaVariant::Cpu());
    ASSERT_TRUE(expected);
    EXPECT_NO_THROW(ModelVerification::Verify(folder, *expected));  // hashes once and records
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral(".verified"))));

    // Same size, other bytes, and the time set to a newer one, or back to the recorded one (as
    // `touch -d` would): the record no longer matches, so the file is hashed again and refused.
    const QString path = QDir(folder).filePath(QStringLiteral("model.onnx.data"));
    // Taken once before the loop, so both shifts count from the file's original time.
    const QDateTime modified = QFileInfo(path).lastModified();
    for (const int shift : {5, 0}) {
        SCOPED_TRACE(shift ? "newer time" : "time set back");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        // XOR with the same value twice gives the first byte back, which is how the right content
        // is restored further down. The file's size does not change.
        bytes[0] = static_cast<char>(bytes[0] ^ 0x55);
        // readAll leaves the position at the end; without the seek the write would append and
        // change the size.
        file.seek(0);
        file.write(bytes);
        file.close();
        // The time is set through a second handle after the first is closed, because a later write
        // or flush would move it again.
        QFile touched(path);
        ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
        touched.setFileTime(modified.addSecs(shift), QFileDevice::FileModificationTime);
        touched.close();
        // Confirms that the file system stored the exact time; otherwise the check below could
        // pass for the wrong reason.
        ASSERT_EQ(QFileInfo(path).lastModified(), modified.addSecs(shift));
        EXPECT_THROW(ModelVerification::Verify(folder, *expected), Lexiwand::Platform::InvalidData);
        // Put the right bytes back for the next round: they verify again.
        bytes[0] = static_cast<char>(bytes[0] ^ 0x55);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        EXPECT_NO_THROW(ModelVerification::Verify(folder, *expected));
    }
}

}  // namespace
