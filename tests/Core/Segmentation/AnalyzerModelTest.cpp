// The model-pack framework: folder and disk usage, download → unpack → clean-up, progress, the
// path and link checks of Extract, validation that removes a bad pack, and deletion.

#include "Core/Segmentation/AnalyzerModel.h"
#include "Core/Segmentation/ModelArchive.h"
#include "FakeServerDownload.h"
#include "Helpers/PackageHelper.h"
#include "Platform/Exceptions.h"
#include "TestZip.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Lexiwand;
using namespace Lexiwand::Core::Segmentation;
using Lexiwand::Testing::FakeServerDownload;
using Lexiwand::Testing::WriteZip;
using Lexiwand::Testing::ZipItem;
using Platform::CancellationToken;
using Platform::CancellationTokenSource;

namespace {

// A kind that installs every file entry under its own path and needs "essential.bin" holding "good".
class TestModel : public AnalyzerModel {
public:
    QString FolderName() const override { return QStringLiteral("testkind"); }
    QString DownloadPath() const override { return QStringLiteral("/models/test/test-latest.zip"); }
    QString ArchiveFileName() const override { return QStringLiteral("test-latest.zip"); }
    bool IsInstalled() const override { return QFile::exists(FolderPath() + QStringLiteral("/essential.bin")); }

protected:
    void Unpack(ModelArchive& archive, const CancellationToken& token) const override {
        std::vector<QString> written;
        for (const ModelArchiveEntry& entry : archive.Entries()) {
            if (entry.Type != ModelArchiveEntryType::Directory) written.push_back(Extract(archive, entry, entry.Path, token));
        }
        if (!QFile::exists(FolderPath() + QStringLiteral("/essential.bin")))
            throw Platform::InvalidData(QStringLiteral("no essential.bin"));
        ValidateExtracted(written, [this] {
            QFile file(FolderPath() + QStringLiteral("/essential.bin"));
            if (!file.open(QIODevice::ReadOnly) || file.readAll() != "good")
                throw Platform::InvalidData(QStringLiteral("bad essential.bin"));
        });
    }
};

template <typename E>
bool Holds(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const E&) {
        return true;
    } catch (...) {
        return false;
    }
}

QString ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<missing>");
}

QStringList FilesIn(const QString& folder) {
    QStringList files;
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) files << info.fileName();
    return files;
}

class AnalyzerModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_model.Delete();
        m_zip = m_scratch.filePath(QStringLiteral("served.zip"));
    }

    // Serves a ZIP of `items` and downloads it; returns the failure, if any.
    std::exception_ptr Download(const std::vector<ZipItem>& items, AnalyzerModel::ProgressReceiver progress = {},
                                CancellationToken token = {}) {
        WriteZip(m_zip, items);
        m_server.Serve(m_model.DownloadPath(), m_zip);
        return Run(std::move(progress), token);
    }
    std::exception_ptr Run(AnalyzerModel::ProgressReceiver progress = {}, CancellationToken token = {}) {
        try {
            Platform::RunSync(m_model.DownloadAsync(m_server, std::move(progress), token));
            return nullptr;
        } catch (...) {
            return std::current_exception();
        }
    }

    TestModel m_model;
    FakeServerDownload m_server;
    QTemporaryDir m_scratch;
    QString m_zip;
};

const std::vector<ZipItem> kGoodPack = {
    {QStringLiteral("essential.bin"), "good"},
    {QStringLiteral("data/"), {}},
    {QStringLiteral("data/extra.txt"), QByteArray(10000, 'x')},
};

}  // namespace

TEST_F(AnalyzerModelTest, FolderLivesUnderModelsOfTheLocalDataFolder) {
    EXPECT_EQ(m_model.FolderPath(), Helpers::PackageHelper::LocalFolderPath() + QStringLiteral("/models/testkind"));
    EXPECT_FALSE(QDir(m_model.FolderPath()).exists()) << "reading the path creates nothing";
    EXPECT_EQ(m_model.DiskUsageBytes(), 0);
    EXPECT_TRUE(m_model.Delete()) << "nothing to delete is success";
}

TEST_F(AnalyzerModelTest, DownloadUnpacksReportsInOrderAndCleansUp) {
    std::vector<DictionaryInstallProgress> reports;
    ASSERT_EQ(Download(kGoodPack, [&](const DictionaryInstallProgress& p) { reports.push_back(p); }), nullptr);
    QCoreApplication::processEvents();

    EXPECT_TRUE(m_model.IsInstalled());
    EXPECT_EQ(ReadAll(m_model.FolderPath() + QStringLiteral("/data/extra.txt")).size(), 10000);
    EXPECT_EQ(FilesIn(m_model.FolderPath()), QStringList{QStringLiteral("essential.bin")})
        << "archive, resume files and .partial files are all gone";
    EXPECT_EQ(m_model.DiskUsageBytes(), 10004) << "files in subfolders count";

    ASSERT_GE(reports.size(), 3u);
    EXPECT_EQ(reports.front(), (DictionaryInstallProgress{0, -1, false, Helpers::TransferStage::Connecting}));
    EXPECT_EQ(reports[reports.size() - 2].BytesReceived, QFileInfo(m_zip).size());
    EXPECT_EQ(reports.back(), (DictionaryInstallProgress{0, 0, true, Helpers::TransferStage::Downloading}));
    EXPECT_EQ(std::count_if(reports.begin(), reports.end(), [](const auto& p) { return p.Unpacking; }), 1);

    EXPECT_TRUE(m_model.Delete());
    EXPECT_FALSE(QDir(m_model.FolderPath()).exists());
    EXPECT_FALSE(m_model.IsInstalled());
}

TEST_F(AnalyzerModelTest, DownloadWithoutProgressReceiverInstallsTheSame) {
    ASSERT_EQ(Download(kGoodPack), nullptr);
    EXPECT_TRUE(m_model.IsInstalled());
}

TEST_F(AnalyzerModelTest, FailedUnpackOrValidationLeavesNoArchiveAndNoBadPack) {
    struct Case {
        const char* name;
        std::vector<ZipItem> items;
        QString message;
    };
    const Case cases[] = {
        {"essential file missing", {{QStringLiteral("other.txt"), "x"}}, QStringLiteral("no essential.bin")},
        {"essential file bad", {{QStringLiteral("essential.bin"), "bad"}, {QStringLiteral("more.txt"), "y"}},
         QStringLiteral("bad essential.bin")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_model.Delete();
        const auto failure = Download(c.items);
        ASSERT_NE(failure, nullptr);
        EXPECT_EQ(Platform::MessageOf(failure), c.message);
        EXPECT_FALSE(m_model.IsInstalled());
        EXPECT_FALSE(QFile::exists(m_model.FolderPath() + u'/' + m_model.ArchiveFileName()));
    }
    EXPECT_FALSE(QFile::exists(m_model.FolderPath() + QStringLiteral("/more.txt"))) << "a pack that fails validation is removed";
}

TEST_F(AnalyzerModelTest, EntriesOutsideTheFolderOrNotPlainFilesAreRefused) {
    struct Case {
        const char* name;
        ZipItem item;
    };
    const Case cases[] = {
        {"climbing path", {QStringLiteral("../escaped.txt"), "x"}},
        {"climbing from a subfolder", {QStringLiteral("data/../../escaped.txt"), "x"}},
        {"rooted path", {QStringLiteral("/tmp/lexiwand-rooted.txt"), "x"}},
        {"symbolic link", {QStringLiteral("link.txt"), "/etc/passwd", true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_model.Delete();
        const auto failure = Download({c.item, {QStringLiteral("essential.bin"), "good"}});
        ASSERT_NE(failure, nullptr);
        EXPECT_TRUE(Holds<Platform::InvalidData>(failure)) << qPrintable(Platform::MessageOf(failure));
        EXPECT_TRUE(Platform::MessageOf(failure).contains(QStringLiteral("archive entry"))) << qPrintable(Platform::MessageOf(failure));
        EXPECT_FALSE(QFile::exists(Helpers::PackageHelper::LocalFolderPath() + QStringLiteral("/models/escaped.txt")));
        EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/lexiwand-rooted.txt")));
        EXPECT_FALSE(QFileInfo::exists(m_model.FolderPath() + QStringLiteral("/link.txt")));
        EXPECT_FALSE(m_model.IsInstalled()) << "nothing after the refused entry was written";
    }
}

TEST_F(AnalyzerModelTest, CancelledDownloadKeepsResumeFilesAndTheNextOneResumes) {
    WriteZip(m_zip, {{QStringLiteral("essential.bin"), "good"}, {QStringLiteral("big.bin"), QByteArray(50000, 'b')}});
    m_server.Serve(m_model.DownloadPath(), m_zip);
    CancellationTokenSource source;
    m_server.StopAfter(20000, nullptr, [&] { source.Cancel(); });
    const auto failure = Run({}, source.Token());
    ASSERT_NE(failure, nullptr);
    EXPECT_TRUE(Holds<Platform::OperationCanceled>(failure)) << qPrintable(Platform::MessageOf(failure));
    const QString archive = m_model.FolderPath() + u'/' + m_model.ArchiveFileName();
    EXPECT_FALSE(QFile::exists(archive));
    EXPECT_TRUE(QFile::exists(archive + QStringLiteral(".partial")));
    EXPECT_TRUE(QFile::exists(archive + QStringLiteral(".partial.meta")));

    std::vector<DictionaryInstallProgress> reports;
    ASSERT_EQ(Run([&](const DictionaryInstallProgress& p) { reports.push_back(p); }), nullptr);
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_model.IsInstalled());
    ASSERT_FALSE(reports.empty());
    EXPECT_GE(reports.front().BytesReceived, 20000) << "the second download started from the bytes on disk";
    EXPECT_EQ(FilesIn(m_model.FolderPath()), (QStringList{QStringLiteral("big.bin"), QStringLiteral("essential.bin")}));
}

TEST_F(AnalyzerModelTest, FailuresOfTheDownloadAndLateCancellationEndTheTask) {
    WriteZip(m_zip, kGoodPack);
    m_server.Serve(m_model.DownloadPath(), m_zip);
    m_server.StopAfter(4096, std::make_exception_ptr(Platform::SocketError(QStringLiteral("connection reset"))));
    auto failure = Run();
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(Platform::MessageOf(failure), QStringLiteral("connection reset"));
    EXPECT_TRUE(QFile::exists(m_model.FolderPath() + u'/' + m_model.ArchiveFileName() + QStringLiteral(".partial")));

    // The token fires once the archive is complete: the unpacking never starts and the archive goes.
    CancellationTokenSource source;
    m_server.BeforeCompletion([&] { source.Cancel(); });
    failure = Run({}, source.Token());
    ASSERT_NE(failure, nullptr);
    EXPECT_TRUE(Holds<Platform::OperationCanceled>(failure)) << qPrintable(Platform::MessageOf(failure));
    EXPECT_FALSE(m_model.IsInstalled());
    EXPECT_FALSE(QFile::exists(m_model.FolderPath() + u'/' + m_model.ArchiveFileName()));
}

TEST_F(AnalyzerModelTest, ArchivesUnpackWithinTheirLimits) {
    WriteZip(m_zip, {{QStringLiteral("a.bin"), QByteArray(600, 'a')}, {QStringLiteral("b.bin"), QByteArray(600, 'b')}});
    struct Case {
        const char* name;
        ModelArchiveLimits limits;
        bool opens;
        int copies;  // entries copied before the limit stops one
    };
    const Case cases[] = {
        {"within both limits", {1000, 2000}, true, 2},
        {"an entry declares more than an entry may hold", {500, 2000}, false, 0},
        {"the total passes its limit during the second entry", {1000, 1000}, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ModelArchive> archive;
        try {
            archive = std::make_unique<ModelArchive>(m_zip, c.limits);
        } catch (const Platform::InvalidData&) {
        }
        ASSERT_EQ(archive != nullptr, c.opens);
        if (!archive) continue;
        int copied = 0;
        for (const ModelArchiveEntry& entry : archive->Entries()) {
            QFile out(m_scratch.filePath(entry.Path));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            try {
                archive->CopyTo(entry, out);
                ++copied;
            } catch (const Platform::InvalidData& e) {
                EXPECT_NE(Platform::MessageOf(e).indexOf(QStringLiteral("more than it may")), -1);
                EXPECT_LE(out.size(), 1000) << "stops as soon as the limit is passed";
                break;
            }
        }
        EXPECT_EQ(copied, c.copies);
    }
}

TEST_F(AnalyzerModelTest, ADamagedEntryLeavesNoPartialFile) {
    WriteZip(m_zip, {{QStringLiteral("essential.bin"), "good"}, {QStringLiteral("big.bin"), QByteArray(200000, 'z')}});
    // Damage the second entry's data: its checksum fails once part of it is written.
    QFile zip(m_zip);
    ASSERT_TRUE(zip.open(QIODevice::ReadWrite));
    const QByteArray bytes = zip.readAll();
    ASSERT_TRUE(zip.seek(bytes.indexOf(QByteArray(1000, 'z')) + 150000));
    zip.write("damaged");
    zip.close();
    m_server.Serve(m_model.DownloadPath(), m_zip);
    const auto failure = Run();
    ASSERT_NE(failure, nullptr);
    EXPECT_FALSE(QFile::exists(m_model.FolderPath() + QStringLiteral("/big.bin.partial")));
    EXPECT_FALSE(QFile::exists(m_model.FolderPath() + QStringLiteral("/big.bin")));
    EXPECT_TRUE(Holds<Platform::InvalidData>(failure)) << Platform::MessageOf(failure).toStdString();
}
