/*
 * Checks that AtomicFile::WriteAllText either replaces a file completely or leaves the old one as
 * it was, with no ".tmp" sibling left over. A file system wrapper that fails a chosen number of
 * replaces makes the retry path repeatable, and a crash sink records the message sent after a late
 * success.
 */
#include "Helpers/AtomicFile.h"
#include "Platform/CrashReporting.h"
#include "Platform/Exceptions.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace Lexiwand;
using Helpers::AtomicFile;

namespace {
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Fails the first `failures` replaces with the given exception kind.
struct FlakyFileSystem : Platform::FileSystemWrapper {
    FlakyFileSystem(int failures, bool accessDenied)
        : FileSystemWrapper(Platform::FileSystem::Default()), remaining(failures), denied(accessDenied) {}
    // Counts each call before deciding its outcome, so attempts includes the failed ones. A
    // failing call touches no file; once the failures are used up, the call goes through to the
    // real file system.
    void Replace(const QString& from, const QString& to) override {
        ++attempts;
        if (remaining > 0) {
            --remaining;
            if (denied) throw Platform::AccessDenied(QStringLiteral("denied"));
            throw Platform::IoError(QStringLiteral("sharing violation"));
        }
        FileSystemWrapper::Replace(from, to);
    }
    int remaining;
    bool denied;
    int attempts = 0;
};

struct MessageSink : Platform::ICrashSink {
    QStringList messages;
    void CaptureException(const std::exception_ptr&, const QString&, bool) override {}
    void CaptureMessage(const QString& message, Platform::ReportLevel) override { messages << message; }
};
}  // namespace

TEST(AtomicFile, WritesUtf8WithoutBomAndReplacesTheOldContent) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dictionaries.json"));
    AtomicFile::WriteAllText(path, QStringLiteral("old"));
    AtomicFile::WriteAllText(path, QStringLiteral("新しい"));
    EXPECT_EQ(ReadAll(path), QStringLiteral("新しい").toUtf8());
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".tmp")));
}

TEST(AtomicFile, RetriesIoFailuresAndReportsTheAttempt) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("games.json"));
    auto sink = std::make_shared<MessageSink>();
    // The sink is shared by the whole process, so it is cleared right after the write and before
    // the checks, keeping later tests from reporting into this one.
    Platform::CrashReporting::SetSink(sink);
    // Two failures leave the third replace to succeed, which is where the "attempt 3" in the
    // message comes from.
    FlakyFileSystem fs(2, false);
    AtomicFile::WriteAllText(path, QStringLiteral("new"), fs);
    Platform::CrashReporting::SetSink(nullptr);
    EXPECT_EQ(fs.attempts, 3);
    EXPECT_EQ(ReadAll(path), "new");
    EXPECT_EQ(sink->messages, QStringList{QStringLiteral("Replaced 'games.json' on attempt 3.")});
}

TEST(AtomicFile, FailureKeepsOldContentAndLeavesNoSibling) {
    // The fourth I/O failure in a row is final, so four replaces are tried and the exception
    // reaches the caller. Access denied gives up after the first, although a second try would have
    // succeeded here.
    struct Case {
        const char* name;
        int failures;
        bool denied;
        int expectedAttempts;
    } cases[] = {
        {"four I/O failures", 4, false, 4},
        {"access denied is not retried", 1, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("list.json"));
        // Written through the real file system, so there is old content that the failed write
        // could damage.
        AtomicFile::WriteAllText(path, QStringLiteral("old"));
        FlakyFileSystem fs(c.failures, c.denied);
        EXPECT_THROW(AtomicFile::WriteAllText(path, QStringLiteral("new"), fs), Platform::Exception);
        EXPECT_EQ(fs.attempts, c.expectedAttempts);
        EXPECT_EQ(ReadAll(path), "old");
        EXPECT_FALSE(QFile::exists(path + QStringLiteral(".tmp")));
    }
}

TEST(AtomicFile, MissingFolderThrowsAndCreatesNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("absent/list.json"));
    EXPECT_THROW(AtomicFile::WriteAllText(path, QStringLiteral("x")), Platform::IoError);
    // The writer must not create the parent folder on its own; callers have to make it first.
    EXPECT_FALSE(QDir(dir.filePath(QStringLiteral("absent"))).exists());
}
