/*
 * Builds archives in temporary folders, unpacks them with ArchiveExtractor::Extract and checks the
 * files on disk together with the returned counts, the skipped names or the exception. The cases
 * run from well-formed ZIP and 7z through hostile entry names, links, size bombs and damaged files
 * to kinds that are refused. Each test gets its own fixture object, so m_temp starts empty and is
 * removed afterwards. Where stray writes or file counts matter, the output folder is fresh or
 * nested, since leftovers from an earlier extraction would blur the result.
 */
#include "Helpers/Archives/ArchiveErrors.h"
#include "Helpers/Archives/ArchiveExtractor.h"
#include "support/TestArchives.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Lexiwand;
using Helpers::Archives::ArchiveExtractor;
using Helpers::Archives::UnreadableArchiveException;
using Testing::ArchiveFormat;
using Testing::ArchiveItem;
using Kind = Testing::ArchiveItem::Kind;

namespace {

class ArchiveExtractorTest : public ::testing::Test {
protected:
    QTemporaryDir m_temp;
    QString Path(const QString& name) const { return m_temp.filePath(name); }
    // A fresh destination inside a parent folder, so that anything written beside it is seen.
    QString Destination() {
        const QString destination = Path(QStringLiteral("parent/out"));
        // Creates both levels and accepts a folder that already exists, so a second call in the
        // same test returns the same folder with its earlier contents still inside.
        QDir().mkpath(destination);
        return destination;
    }
    // Relative paths are sorted because directory order is not defined, which lets the tests
    // compare whole lists. On Unix the System filter also brings in dangling symlinks, and Hidden
    // brings in dot files, so an unexpected entry of either sort breaks the comparison. Empty
    // folders do not show up and need a check of their own.
    QStringList FilesUnder(const QString& folder) const {
        QStringList files;
        QDirIterator it(folder, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) files << QDir(folder).relativeFilePath(it.next());
        files.sort();
        return files;
    }
    // A file that cannot be opened reads as empty, so a comparison with non-empty bytes also
    // proves that the file exists. An entry that is meant to be empty has to be checked through
    // FilesUnder instead.
    static QByteArray Read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(ArchiveExtractorTest, UnpacksZipAnd7zByteForByteWithSafeModes) {
    // Six entries give four files and two folders. The key "x/../d.txt" contains a parent step but
    // resolves to "d.txt" inside the destination, so it must be accepted; refusing each ".." would
    // break it. "./c.txt" likewise ends up as "c.txt".
    const std::vector<ArchiveItem> items = {
        {QStringLiteral("dict/"), {}, Kind::Folder},
        {QStringLiteral("dict/a.txt"), QByteArray("alpha")},
        {QStringLiteral("dict\\sub\\b.bin"), QByteArray(200'000, 'b')},  // "\" separates folders
        {QStringLiteral("./c.txt"), QByteArray()},
        {QStringLiteral("x/../d.txt"), QByteArray("stays inside")},
        {QStringLiteral("empty/"), {}, Kind::Folder},
    };
    for (const auto format : {ArchiveFormat::Zip, ArchiveFormat::SevenZip}) {
        SCOPED_TRACE(format == ArchiveFormat::Zip ? "zip" : "7z");
        const QString archive = Path(format == ArchiveFormat::Zip ? QStringLiteral("a.zip") : QStringLiteral("a.7z"));
        Testing::WriteArchive(archive, items, format);
        QTemporaryDir out;
        std::vector<double> reports;
        const auto result =
            ArchiveExtractor::Extract({archive}, out.path(), [&](double value) { reports.push_back(value); });

        EXPECT_EQ(FilesUnder(out.path()),
                  (QStringList{QStringLiteral("c.txt"), QStringLiteral("d.txt"), QStringLiteral("dict/a.txt"),
                               QStringLiteral("dict/sub/b.bin")}));
        EXPECT_TRUE(QFileInfo(out.filePath(QStringLiteral("empty"))).isDir());
        EXPECT_EQ(Read(out.filePath(QStringLiteral("dict/sub/b.bin"))), QByteArray(200'000, 'b'));
        EXPECT_EQ(Read(out.filePath(QStringLiteral("d.txt"))), QByteArray("stays inside"));
        // Folders do not count as written files. The bytes are the unpacked sizes: 5 for "alpha",
        // 200,000 for b.bin, 12 for "stays inside" and nothing for the empty c.txt.
        EXPECT_EQ(result.FilesWritten, 4u);
        EXPECT_EQ(result.BytesWritten, 5u + 200'000u + 12u);

        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(out.filePath(QStringLiteral("dict/a.txt"))).constData(), &info), 0);
        // The 07777 mask keeps the setuid, setgid and sticky bits as well as the permissions, so
        // one of those carried over would also fail the comparison.
        EXPECT_EQ(info.st_mode & 07777, 0644u) << "the archive's 0755 is not taken";
        // The expected time is a fixed moment in the past, so a file left with the time of
        // unpacking would fail.
        EXPECT_EQ(info.st_mtime, 1'600'000'000);
        // This has to be an ASSERT: calling back() on an empty vector is undefined behaviour. The
        // last report must be exactly 1.0, while the earlier ones need only stay between 0 and 1;
        // their order is not checked.
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back(), 1.0);
        for (double value : reports) EXPECT_TRUE(value >= 0 && value <= 1) << value;
    }
}

TEST_F(ArchiveExtractorTest, KeysThatLeaveTheFolderStopWithTheEscapeErrorAndWriteNothingOutside) {
    const struct {
        const char* name;
        QString key;
    } cases[] = {
        {"parent", QStringLiteral("../evil.txt")},
        {"parent with backslashes", QStringLiteral("..\\..\\evil.dll")},
        {"climbs after a folder", QStringLiteral("a/../../evil.txt")},
        {"rooted", QStringLiteral("/tmp/evil.txt")},
        {"rooted with a backslash", QStringLiteral("\\evil.txt")},
        {"drive letter", QStringLiteral("C:/evil.txt")},
        {"drive-relative", QStringLiteral("c:evil.txt")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir temp;
        const QString archive = temp.filePath(QStringLiteral("hostile.zip"));
        // The bad key sits between two harmless ones to show where extraction stops: first.txt is
        // already on disk and stays there, while after.txt must not appear. Refusal therefore
        // neither rolls back earlier entries nor carries on past the bad one.
        Testing::WriteArchive(archive, {{QStringLiteral("first.txt"), QByteArray("1")},
                                        {c.key, QByteArray("evil")},
                                        {QStringLiteral("after.txt"), QByteArray("2")}});
        const QString destination = temp.filePath(QStringLiteral("parent/out"));
        QDir().mkpath(destination);
        try {
            ArchiveExtractor::Extract({archive}, destination);
            ADD_FAILURE() << "no escape error";
        } catch (const Platform::IoError& error) {
            // The message shows the key with forward slashes, so "..\..\evil.dll" is reported as
            // "../../evil.dll". The key is copied first because replace() edits its string in
            // place and the case is const.
            EXPECT_EQ(error.Message().toStdString(), ("Archive entry escapes the destination folder: " + QString(c.key).replace(u'\\', u'/')).toStdString());
        }
        EXPECT_EQ(FilesUnder(destination), QStringList{QStringLiteral("first.txt")});
        // Listing one level higher catches a file dropped beside the destination: "../evil.txt"
        // and "a/../../evil.txt" would both land in parent/. The rooted key needs the separate
        // check in /tmp below.
        EXPECT_EQ(FilesUnder(temp.filePath(QStringLiteral("parent"))), QStringList{QStringLiteral("out/first.txt")});
        EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/evil.txt")));
    }
}

TEST_F(ArchiveExtractorTest, LinksAreNotWrittenAndAreReported) {
    const QString archive = Path(QStringLiteral("links.zip"));
    // Order matters here. "up" is a link to ".." and comes before "up/escaped.txt"; had the link
    // been created, the file would pass through it into parent/escaped.txt. With the link skipped,
    // "up" becomes an ordinary folder and the file stays inside the destination.
    Testing::WriteArchive(archive, {{QStringLiteral("real.txt"), QByteArray("data")},
                                    {QStringLiteral("passwd"), QByteArray("/etc/passwd"), Kind::Symlink},
                                    {QStringLiteral("up"), QByteArray(".."), Kind::Symlink},
                                    {QStringLiteral("up/escaped.txt"), QByteArray("through the link")}});
    const QString destination = Destination();
    const auto result = ArchiveExtractor::Extract({archive}, destination);
    EXPECT_EQ(result.Skipped, (QStringList{QStringLiteral("passwd"), QStringLiteral("up")}));
    // isSymLink looks at the entry itself. An existence check would follow the link and could
    // report a dangling one as absent.
    EXPECT_FALSE(QFileInfo(destination + QStringLiteral("/passwd")).isSymLink());
    EXPECT_FALSE(QFileInfo(destination + QStringLiteral("/up")).isSymLink());
    EXPECT_EQ(Read(destination + QStringLiteral("/up/escaped.txt")), QByteArray("through the link"));
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("parent/escaped.txt"))));

    // libarchive's own RAR5 link archives.
    for (const char* name : {"test_read_format_rar5_symlink.rar", "test_read_format_rar5_hardlink.rar"}) {
        SCOPED_TRACE(name);
        QTemporaryDir out;
        const auto rar = ArchiveExtractor::Extract(
            {Testing::SharedTestDataPath(QStringLiteral("archives/") + QString::fromLatin1(name))}, out.path());
        // A hard link cannot be told from a plain file by isSymLink, so for the hard-link archive
        // the Skipped list is what shows that the link was noticed. The walk below covers
        // symlinks, dangling ones included through the System filter.
        EXPECT_FALSE(rar.Skipped.isEmpty());
        QDirIterator it(out.path(), QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) EXPECT_FALSE(QFileInfo(it.next()).isSymLink()) << it.filePath().toStdString();
    }
}

TEST_F(ArchiveExtractorTest, CapsStopBombsWhateverTheHeadersSay) {
    // 64 MiB of zeros deflate to about 64 KiB.
    const QString bomb = Path(QStringLiteral("bomb.zip"));
    Testing::WriteZeroBomb(bomb, QStringLiteral("zeros.bin"), 64ll << 20);
    ArchiveExtractor::Limits bytes;
    // The limit is set by hand because DefaultByteCap grants an archive this small 256 MiB on a
    // roomy disk, and the 64 MiB of output would fit under it.
    bytes.MaxBytes = 8 << 20;
    EXPECT_THROW(ArchiveExtractor::Extract({bomb}, Destination(), {}, {}, bytes), Platform::IoError);
    // The partial file may stay behind but may pass the 8,388,608-byte cap by at most 81,920
    // bytes, so the cap must act while data is being written rather than after the entry is
    // finished. A missing file has size 0 and passes too.
    EXPECT_LE(QFileInfo(Path(QStringLiteral("parent/out/zeros.bin"))).size(), (8 << 20) + 81'920);

    std::vector<ArchiveItem> many;
    for (int i = 0; i < 30; ++i) many.push_back({QStringLiteral("f%1").arg(i), QByteArray("x")});
    const QString crowd = Path(QStringLiteral("crowd.zip"));
    Testing::WriteArchive(crowd, many);
    ArchiveExtractor::Limits entries;
    entries.MaxEntries = 20;
    QTemporaryDir out;
    EXPECT_THROW(ArchiveExtractor::Extract({crowd}, out.path(), {}, {}, entries), Platform::IoError);
    // The limit is inclusive: with MaxEntries at 20, twenty files are written and the 21st entry
    // throws. The separate output folder keeps zeros.bin from the bomb out of this count.
    EXPECT_EQ(FilesUnder(out.path()).size(), 20);

    QString deep;
    // Ten folders plus the file make a key of eleven parts, above the limit of 8 whether or not
    // the file name itself is counted.
    for (int i = 0; i < 10; ++i) deep += QStringLiteral("d/");
    const QString nested = Path(QStringLiteral("deep.zip"));
    Testing::WriteArchive(nested, {{deep + QStringLiteral("f"), QByteArray("x")}});
    ArchiveExtractor::Limits depth;
    depth.MaxDepth = 8;
    EXPECT_THROW(ArchiveExtractor::Extract({nested}, Destination(), {}, {}, depth), Platform::IoError);
}

TEST_F(ArchiveExtractorTest, DefaultByteCapFollowsArchiveSizeAndFreeSpace) {
    constexpr uint64_t MiB = 1 << 20;
    // The cap is the larger of 256 MiB and 100 times the archive, held down to the free space less
    // 64 MiB. For 10 MiB with 500 MiB free, 1000 is cut to 500 - 64 = 436. With only 10 MiB free
    // the subtraction would wrap around in unsigned arithmetic, so the result is 1 byte rather
    // than a huge number.
    const struct {
        const char* name;
        uint64_t archive, free, expected;
    } cases[] = {
        {"small archive gets the floor", 1 * MiB, 100'000 * MiB, 256 * MiB},
        {"100 times the archive", 10 * MiB, 100'000 * MiB, 1000 * MiB},
        {"free space less the reserve", 10 * MiB, 500 * MiB, 436 * MiB},
        {"a full disk still caps", 10 * MiB, 10 * MiB, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ArchiveExtractor::DefaultByteCap(c.archive, c.free), c.expected);
    }
}

TEST_F(ArchiveExtractorTest, DamagedArchivesAndCancellationAreTold) {
    const QString archive = Path(QStringLiteral("good.zip"));
    Testing::WriteArchive(archive, {{QStringLiteral("big.bin"), QByteArray(300'000, 'q')},
                                    {QStringLiteral("two.bin"), QByteArray(300'000, 'r')}});
    QByteArray bytes = Read(archive);

    QFile truncated(Path(QStringLiteral("cut.zip")));
    ASSERT_TRUE(truncated.open(QIODevice::WriteOnly));
    // A ZIP keeps its central directory at the end, so the first 200 bytes hold only the start of
    // the file and no directory.
    truncated.write(bytes.left(200));
    truncated.close();
    QFile noise(Path(QStringLiteral("noise.zip")));
    ASSERT_TRUE(noise.open(QIODevice::WriteOnly));
    noise.write(QByteArray(4096, 'n'));
    noise.close();
    // Cut, meaningless and absent files must all surface as the same exception type, with the
    // underlying cause attached as the inner exception.
    for (const QString& name : {QStringLiteral("cut.zip"), QStringLiteral("noise.zip"), QStringLiteral("absent.zip")}) {
        SCOPED_TRACE(name.toStdString());
        QTemporaryDir out;
        try {
            ArchiveExtractor::Extract({Path(name)}, out.path());
            ADD_FAILURE() << "no failure";
        } catch (const UnreadableArchiveException& error) {
            EXPECT_TRUE(error.InnerException());
        }
    }

    // A damaged ZIP is still a ZIP: it is not told as another kind.
    QTemporaryDir cutOut;
    // Finishing without an exception would pass here, but the loop above has already required one
    // for cut.zip; this block checks only which type it is.
    try {
        ArchiveExtractor::Extract({Path(QStringLiteral("cut.zip"))}, cutOut.path());
    } catch (const Helpers::Archives::UnsupportedArchiveKindException&) {
        ADD_FAILURE() << "a truncated ZIP called another kind";
    } catch (const UnreadableArchiveException&) {
    }

    Platform::CancellationTokenSource source;
    // Cancelling before the call makes the outcome independent of timing. The archive is intact,
    // so the exception can only come from the token, and it must arrive as OperationCanceled
    // rather than as an unreadable archive.
    source.Cancel();
    QTemporaryDir out;
    EXPECT_THROW(ArchiveExtractor::Extract({archive}, out.path(), {}, source.Token()), Platform::OperationCanceled);
}

// StarDict's usual .tar.bz2 and .tar.gz are no kind the import reads: the message names the three it does.
TEST_F(ArchiveExtractorTest, AnotherKindOfArchiveIsToldByTheKindsThatAreRead) {
    QDir(Path(QStringLiteral("dict"))).mkpath(QStringLiteral("."));
    QFile ifo(Path(QStringLiteral("dict/dict.ifo")));
    ASSERT_TRUE(ifo.open(QIODevice::WriteOnly));
    ifo.write("StarDict's dict ifo file\nversion=2.4.2\n");
    ifo.close();
    for (const char* flag : {"-cjf", "-czf"}) {
        SCOPED_TRACE(flag);
        const QString archive = Path(QStringLiteral("dict.tar") + (QByteArray(flag) == "-cjf" ? ".bz2" : ".gz"));
        // Runs the system's tar, with -C so that the stored names start at "dict". A tar that
        // cannot start or that fails returns a non-zero value and ends the test here, before a
        // missing archive could be mistaken for a refused one.
        ASSERT_EQ(QProcess::execute(QStringLiteral("tar"), {QString::fromLatin1(flag), archive, QStringLiteral("-C"),
                                                           Path(QString()), QStringLiteral("dict")}),
                  0);
        QTemporaryDir out;
        try {
            ArchiveExtractor::Extract({archive}, out.path());
            ADD_FAILURE() << "no failure";
        } catch (const Helpers::Archives::UnsupportedArchiveKindException& error) {
            const QString message = error.Message();
            EXPECT_TRUE(message.contains(QStringLiteral("ZIP, 7z")) && message.contains(QStringLiteral("RAR"))) << message.toStdString();
            EXPECT_FALSE(message.contains(QStringLiteral("damaged"))) << message.toStdString();
        }
    }
}

}  // namespace
