// The resumable downloader against a loopback HTTPS server: server behaviours, the watchdog, routes
// and proxies, cancellation and resume, refused paths, certificate checks, and the analyzer pack
// download end to end.

#include "Core/Segmentation/AnalyzerModel.h"
#include "Core/Segmentation/ModelArchive.h"
#include "Helpers/NetworkFailure.h"
#include "Platform/Exceptions.h"
#include "Platform/Tasks.h"
#include "Utils/Downloads/LexiwandServerDownload.h"
#include "Utils/Downloads/PartialFile.h"
#include "Utils/Downloads/ResumeFiles.h"
#include "Utils/Downloads/ServerTimeoutException.h"
#include "support/LoopbackDownloads.h"
#include "support/LoopbackFileServer.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>

using namespace Lexiwand;
using namespace Lexiwand::Utils::Downloads;
using Lexiwand::Testing::ConnectProxy;
using Lexiwand::Testing::LoopbackFileServer;
using Lexiwand::Testing::ServedFile;
using Lexiwand::Testing::TestCertificates;
using Platform::CancellationToken;
using Platform::CancellationTokenSource;
using namespace std::chrono_literals;

namespace {

// Runs the resumable downloader against loopback HTTPS servers that can cut, stall, slow down or
// misreport a file. A typical test describes the answer in a ServedFile, may lay a partial file
// and its side file beside the target, runs one download, and then compares the finished bytes,
// the files left over and the headers the server recorded. Run turns a thrown failure into a value
// and As finds its type, so failures can be checked like results. Table tests build a server and
// folder for each case where request counts or leftovers must not mix.
QByteArray RandomBytes(qsizetype size, quint32 seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    // Fills whole 4-byte words, so size must be a multiple of 4 or the last bytes stay
    // uninitialized; 300000 bytes are 75000 words. The same seed gives the same bytes on each run,
    // and different seeds stand for different versions of a file.
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    // A file that cannot be opened gives a marker instead of an empty array, so a comparison can
    // tell "missing" from "empty".
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void WriteFile(const QString& path, const QByteArray& data) {
    QFile file(path);
    // A failed assertion returns from this helper only; the calling test goes on and is marked as
    // failed. The data is on disk once the helper returns, because the file closes at the end of
    // the scope, before a download looks at it.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
}

QByteArray Sha256(const QByteArray& data) { return QCryptographicHash::hash(data, QCryptographicHash::Sha256); }

// The default tag is a strong validator, quotes included, as it stands in the ETag header. An
// empty tag makes a file without one.
ServedFile Served(QByteArray data, QByteArray etag = "\"v1\"") {
    ServedFile file;
    file.Data = std::move(data);
    file.ETag = std::move(etag);
    return file;
}

DownloadOptions FastOptions() { return Testing::LoopbackDownloadOptions(); }

ProxyLookup NoProxy() { return Testing::NoProxy(); }

// Rethrows the failure and returns it as E, or null when it has another type. The message is
// filled in for any std::exception, so a failed check can still print what was really thrown. The
// failure must not be null, since rethrow_exception requires an exception.
template <typename E>
const E* As(const std::exception_ptr& failure, std::string* message = nullptr) {
    try {
        std::rethrow_exception(failure);
    } catch (const E& e) {
        if (message) *message = e.what();
        // Holds a reference to the exception after the handler has ended, so the returned pointer
        // stays usable. There is one slot per thread and per type E: the next match of the same
        // type replaces it.
        static thread_local std::exception_ptr keep;
        keep = failure;
        return &e;
    } catch (const std::exception& e) {
        if (message) *message = e.what();
    } catch (...) {
    }
    return nullptr;
}

class DownloadTest : public ::testing::Test {
protected:
    QString Folder() const { return m_folder.path(); }
    QString Target() const { return Folder() + QStringLiteral("/file.bin"); }
    QString Partial() const { return ResumeFiles::PartialPath(Target()); }
    QString Meta() const { return ResumeFiles::MetaPath(Target()); }

    // Builds a downloader for the given servers, or for the fixture's own server when the list is
    // empty. It uses no proxy unless a lookup is passed, so proxy settings of the machine do not
    // change the routes.
    LexiwandServerDownload Downloader(std::vector<QUrl> servers = {}, DownloadOptions options = FastOptions(),
                                      ProxyLookup proxy = NoProxy()) {
        if (servers.empty()) servers = {m_server.BaseUrl()};
        return LexiwandServerDownload(FileServers{servers}, std::move(options), std::move(proxy));
    }

    // Runs one download on this thread; returns the failure, if any.
    std::exception_ptr Run(LexiwandServerDownload& downloader, const QString& path = QStringLiteral("/f/file.bin"),
                           std::optional<ExpectedFile> expected = std::nullopt, CancellationToken token = {},
                           QString fileName = QStringLiteral("file.bin"), TransferProgressReceiver progress = {}) {
        try {
            const QString result = downloader.Download(path, Folder(), fileName, expected, progress, token);
            EXPECT_EQ(result, QDir(Folder()).filePath(fileName));
            return nullptr;
        } catch (...) {
            return std::current_exception();
        }
    }

    QTemporaryDir m_folder;
    LoopbackFileServer m_server;
};

// ---- server behaviours ---------------------------------------------------------------------------

struct BehaviourCase {
    const char* name;
    // Changes the served file before it is registered. It starts from the full content with the
    // tag "v1", so a case states only how it differs from a well-behaved server.
    std::function<void(ServedFile&)> serve;
    QByteArray partialBefore;  // bytes of the file already on disk ("" = none); "garbage" for unrelated bytes
    // The side file as it lies on disk before the download; empty means that none is written.
    QByteArray metaBefore;
    bool expectSuccess;
    const char* failureContains;   // for failures
    int requests;                  // requests the server saw (-1: not checked)
    QByteArray firstRange;         // Range header of the first request
    QByteArray secondIfRange;      // If-Range of the second request (when checked)
    bool partialKept;              // after a failure: the partial file is still there
};

TEST_F(DownloadTest, ServerBehaviours) {
    const QByteArray content = RandomBytes(300000, 7);
    const QByteArray prefix = content.left(100000);
    const QByteArray lastModified = "Tue, 15 Nov 1994 12:45:26 GMT";
    // The numbers follow from the 300,000-byte content. A 100,000-byte prefix under a stored
    // validator asks for "bytes=100000-", and a complete partial file asks for "bytes=300000-",
    // which the server can only refuse with 416. Where 4 requests are expected, no attempt made
    // progress and the default limit of failed attempts ended the download.
    const std::vector<BehaviourCase> cases = {
        {"fresh download", [](ServedFile&) {}, "", "", true, "", 1, "", "", false},
        {"206 resume under a matching validator", [](ServedFile&) {}, prefix, "\"v1\"", true, "", 1, "bytes=100000-", "", false},
        {"200 ignoring the range restarts the file", [](ServedFile& f) { f.IgnoreRange = true; }, "garbage", "\"v1\"", true,
         "", 1, "bytes=100000-", "", false},
        {"416 with the complete length finishes", [](ServedFile&) {}, "whole", "\"v1\"", true, "", 1,
         "bytes=300000-", "", false},
        {"other 416 deletes both files", [](ServedFile& f) { f.ForceStatus = 416; f.ForceLength = 5; }, prefix, "\"v1\"",
         false, "HTTP 416 with 0 bytes on disk.", 4, "bytes=100000-", "", false},
        {"206 at a wrong offset", [](ServedFile& f) { f.StartShift = 10; }, prefix, "\"v1\"", false,
         "HTTP 206 starts at 100010, expected 100000.", 4, "bytes=100000-", "", true},
        {"a cut body resumes under its validator", [](ServedFile& f) { f.CutAt = 200000; }, "", "", true, "", 2, "",
         "\"v1\"", false},
        // A close-delimited body proves nothing; the next attempt's 416 with the complete length does.
        {"no length: completeness proven by the next request", [](ServedFile& f) { f.NoLength = true; }, "", "", true, "",
         2, "", "\"v1\"", false},
        {"no length and no validator never counts as complete",
         [](ServedFile& f) {
             // Without a length the end of the connection may just as well be a cut, and without a
             // tag the next attempt cannot resume to find out. However often it is repeated, the
             // body stays unproven and the download must fail.
             f.NoLength = true;
             f.ETag.clear();
         },
         "", "", false, "without a length that proves the file complete", -1, "", "", true},
        {"chunked body of unknown length", [](ServedFile& f) { f.Chunked = true; }, "", "", true, "", 1, "", "", false},
        {"changed file on the server starts over", [](ServedFile& f) { f.ETag = "\"v2\""; }, prefix, "\"v1\"", true, "",
         1, "bytes=100000-", "", false},
        {"weak tag: Last-Modified is the validator",
         [&](ServedFile& f) {
             // A weak tag promises only equivalent content, not equal bytes, and HTTP does not
             // allow it in If-Range. The date is the remaining choice.
             f.ETag = "W/\"weak\"";
             f.LastModified = lastModified;
             // The cut forces a second request, and that request's If-Range shows which validator
             // was stored after the first.
             f.CutAt = 200000;
         },
         "", "", true, "", 2, "", lastModified, false},
        {"no validator: a cut body starts over", [](ServedFile& f) { f.ETag.clear(); f.CutAt = 200000; }, "", "", false,
         "", -1, "", "", true},
        {"CR LF in the stored validator starts from zero", [](ServedFile&) {}, prefix, "\"v1\"\r\nX-Injected: 1", true, "",
         1, "", "", false},
        {"404 ends after four failed attempts", [](ServedFile& f) { f.ForceStatus = 404; }, "", "", false, "404", 4, "",
         "", false},
    };
    for (const BehaviourCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server and folder for each case keep the request count at zero and the disk empty
        // at the start.
        LoopbackFileServer server;
        QTemporaryDir folder;
        ServedFile file = Served(content);
        file.ETag = "\"v1\"";
        c.serve(file);
        server.Serve("/f/file.bin", file);
        const QString target = folder.filePath(QStringLiteral("file.bin"));
        QFile::remove(target);
        // The unrelated bytes are as long as the real prefix, so the first request carries the
        // same range. If the 200 answer were appended or mixed in rather than starting the file
        // again, the final comparison would notice the foreign bytes.
        if (c.partialBefore == "garbage") WriteFile(ResumeFiles::PartialPath(target), RandomBytes(100000, 99));
        else if (c.partialBefore == "whole") WriteFile(ResumeFiles::PartialPath(target), content);
        else if (!c.partialBefore.isEmpty()) WriteFile(ResumeFiles::PartialPath(target), c.partialBefore);
        if (!c.metaBefore.isEmpty()) WriteFile(ResumeFiles::MetaPath(target), c.metaBefore);

        LexiwandServerDownload downloader(FileServers{{server.BaseUrl()}}, FastOptions(), NoProxy());
        std::exception_ptr failure;
        try {
            downloader.Download(QStringLiteral("/f/file.bin"), folder.path(), QStringLiteral("file.bin"), std::nullopt, {}, {});
        } catch (...) {
            failure = std::current_exception();
        }
        const QList<Testing::RecordedRequest> requests = server.Requests();
        if (c.expectSuccess) {
            EXPECT_EQ(failure, nullptr) << Platform::MessageOf(failure).toStdString();
            // Comparing inside EXPECT_TRUE keeps a mismatch from printing both 300,000-byte
            // arrays.
            EXPECT_TRUE(ReadFile(target) == content) << "the finished file differs";
            EXPECT_FALSE(QFile::exists(ResumeFiles::PartialPath(target)));
            EXPECT_FALSE(QFile::exists(ResumeFiles::MetaPath(target)));
        } else if (c.name == std::string("no validator: a cut body starts over")) {
            // Every attempt must begin at byte 0, so the cut at 200,000 repeats until the count ends it.
            ASSERT_NE(failure, nullptr);
            for (const auto& request : requests) EXPECT_FALSE(request.Headers.contains("range")) << request.Headers.value("range").toStdString();
        } else {
            ASSERT_NE(failure, nullptr);
            EXPECT_NE(Platform::MessageOf(failure).indexOf(QLatin1String(c.failureContains)), -1)
                << Platform::MessageOf(failure).toStdString();
            // Whether the partial file survives depends on the failure: a 416 for another length
            // makes it worthless and it goes, while an answer at a wrong offset says nothing
            // against the bytes already there, and they stay.
            EXPECT_EQ(QFile::exists(ResumeFiles::PartialPath(target)), c.partialKept);
        }
        if (c.requests >= 0) EXPECT_EQ(requests.size(), c.requests);
        if (!requests.isEmpty()) {
            // An expected empty string also means "no Range header", because value() returns an
            // empty array for a missing key.
            EXPECT_EQ(requests[0].Headers.value("range"), c.firstRange);
            // The stored validator of one case contains a line break and a second header line.
            // Copied into If-Range unchanged, it would reach the server as a header of its own.
            EXPECT_FALSE(requests[0].Headers.contains("x-injected"));
            // Byte offsets must refer to the file itself. A compressed answer would count
            // positions in other bytes, and a resume would join the wrong places.
            EXPECT_EQ(requests[0].Headers.value("accept-encoding"), "identity");
        }
        if (!c.secondIfRange.isEmpty() && requests.size() > 1) {
            EXPECT_EQ(requests[1].Headers.value("if-range"), c.secondIfRange);
            // Where the second request starts shows how much the first one brought: the body
            // without a length arrived whole, so the next request asks from 300,000, while the cut
            // bodies stopped at 200,000.
            EXPECT_EQ(requests[1].Headers.value("range"), c.requests == 2 && QByteArray(c.name).startsWith("no length") ? "bytes=300000-" : "bytes=200000-");
        }
    }
}

// Records the warnings Qt's network replies give (on any thread) while it lives.
class QtWarnings {
public:
    QtWarnings() {
        // The pointer is set before the handler is installed, so a message arriving at once
        // already finds its recorder. The destructor goes the other way: first the old handler
        // returns, then the pointer is cleared.
        s_current = this;
        m_previous = qInstallMessageHandler(&QtWarnings::Handle);
    }
    ~QtWarnings() {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    QStringList Messages() const {
        const std::lock_guard lock(m_mutex);
        return m_messages;
    }

private:
    // A message handler is a plain function pointer without state, hence the static pointer to the
    // living object. Warnings that mention QNetworkReply are recorded, and every message is passed
    // on to the previous handler so that the usual output is not lost.
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (type != QtDebugMsg && type != QtInfoMsg && s_current && message.contains(QLatin1String("QNetworkReply"))) {
            const std::lock_guard lock(s_current->m_mutex);
            s_current->m_messages << message;
        }
        if (s_current && s_current->m_previous) s_current->m_previous(type, context, message);
    }
    // One slot for the whole process, so only one QtWarnings may exist at a time.
    static inline QtWarnings* s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable std::mutex m_mutex;
    QStringList m_messages;
};

// An answer the download ends at its headers (finished, refused, redirected away from https) ends
// its reply cleanly: Qt warns of no error reported twice.
TEST_F(DownloadTest, AnswersEndedAtTheirHeadersLeaveQtQuiet) {
    const QByteArray content = RandomBytes(50000, 5);
    const struct {
        const char* name;
        std::function<void(LoopbackFileServer&)> serve;
        QByteArray partialBefore;
        bool expectSuccess;
    } cases[] = {
        {"416 with the complete length", [&](LoopbackFileServer& s) { s.Serve("/f/file.bin", Served(content)); }, content,
         true},
        {"416 for another length",
         [&](LoopbackFileServer& s) {
             ServedFile file = Served(content);
             file.ForceStatus = 416;
             // The 416 names 5 bytes as the complete length, which does not fit the 100 bytes on
             // disk, so it cannot count as finished.
             file.ForceLength = 5;
             s.Serve("/f/file.bin", file);
         },
         content.left(100), false},
        {"404",
         [&](LoopbackFileServer& s) {
             ServedFile file = Served(content);
             file.ForceStatus = 404;
             s.Serve("/f/file.bin", file);
         },
         "", false},
        {"redirect to http",
         [&](LoopbackFileServer& s) {
             s.Route("/f/file.bin", [](const Testing::RecordedRequest&) {
                 Testing::ScriptedAnswer answer;
                 answer.Status = 302;
                 // The target is plain http, so the download must refuse it when it sees the
                 // headers and never follow it.
                 answer.Headers = {{"Location", "http://127.0.0.1:9/file.bin"}, {"Content-Length", "0"}};
                 return answer;
             });
         },
         "", false},
    };
    // Whether Qt reports twice depends on which thread gets there first: each case runs a few times.
    for (int round = 0; round < 3; ++round) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            LoopbackFileServer server;
            c.serve(server);
            QTemporaryDir folder;
            const QString target = folder.filePath(QStringLiteral("file.bin"));
            if (!c.partialBefore.isEmpty()) {
                WriteFile(ResumeFiles::PartialPath(target), c.partialBefore);
                WriteFile(ResumeFiles::MetaPath(target), "\"v1\"");
            }
            LexiwandServerDownload downloader(FileServers{{server.BaseUrl()}}, FastOptions(), NoProxy());
            // Installed after the server and the downloader exist, so what it records falls within
            // the download itself and the checks after it.
            QtWarnings warnings;
            std::exception_ptr failure;
            try {
                downloader.Download(QStringLiteral("/f/file.bin"), folder.path(), QStringLiteral("file.bin"), std::nullopt, {}, {});
            } catch (...) {
                failure = std::current_exception();
            }
            EXPECT_EQ(failure == nullptr, c.expectSuccess) << Platform::MessageOf(failure).toStdString();
            if (c.expectSuccess) EXPECT_TRUE(ReadFile(target) == content);
            EXPECT_TRUE(warnings.Messages().isEmpty()) << warnings.Messages().join(u'\n').toStdString();
        }
    }
}

// An error answer is left to finish its body, but one whose body never ends is still ended soon,
// with its own failure rather than the watchdog's.
TEST_F(DownloadTest, AnErrorAnswerWhoseBodyNeverEndsFailsWithItsStatus) {
    m_server.Route("/f/file.bin", [](const Testing::RecordedRequest&) {
        Testing::ScriptedAnswer answer;
        answer.Status = 404;
        answer.Pieces = {"not here"};
        // The piece is sent but the body is never ended, so waiting for the complete error answer
        // would last until something else stops it.
        answer.Unfinished = true;
        return answer;
    });
    DownloadOptions options = FastOptions();
    // With a single attempt the first failure is the one reported, and no retry can cover it.
    options.MaxFailedAttempts = 1;
    // The time an error answer gets to finish its body. At 100 ms it has to run out well before
    // the watchdog, otherwise the failure would be a timeout instead of the 404 checked below.
    options.ErrorAnswerGrace = 100ms;
    LexiwandServerDownload downloader = Downloader({}, options);
    std::string message;
    const std::exception_ptr failure = Run(downloader);
    ASSERT_NE(As<Platform::HttpRequestException>(failure, &message), nullptr) << message;
    EXPECT_NE(message.find("404"), std::string::npos) << message;
}

// A server that ignores If-Range answers a resume with the rest of whatever it holds now: the
// download must start over instead of joining two versions.
TEST_F(DownloadTest, AResumeAnsweredWithAnotherVersionStartsOverAndNeverSplices) {
    const QByteArray v1 = RandomBytes(300000, 1);
    struct Case {
        const char* name;
        QByteArray now;         // what the server holds now
        QByteArray etag;        // its validator now
        QByteArray storedMeta;  // the side file beside the v1 prefix
    };
    // Each case leaves one clue that the rest belongs to another file: a different tag, the same
    // tag with 350,000 bytes where 300,000 were stored, or no tag at all. Any of them must be
    // enough to give up the old prefix.
    const std::vector<Case> cases = {
        {"206 under another validator", RandomBytes(300000, 2), "\"v2\"", "\"v1\"\n300000\n"},
        {"206 under the same validator but another complete length", RandomBytes(350000, 3), "\"v1\"", "\"v1\"\n300000\n"},
        {"206 without any validator", RandomBytes(300000, 4), "", "\"v1\"\n300000\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackFileServer server;
        QTemporaryDir folder;
        ServedFile file = Served(c.now, c.etag);
        // The server answers 206 although the condition does not hold, so the downloader cannot
        // rely on the status and has to compare the answer's headers with the side file.
        file.IgnoreIfRange = true;
        server.Serve("/f/file.bin", file);
        const QString target = folder.filePath(QStringLiteral("file.bin"));
        WriteFile(ResumeFiles::PartialPath(target), v1.left(100000));
        WriteFile(ResumeFiles::MetaPath(target), c.storedMeta);

        LexiwandServerDownload downloader(FileServers{{server.BaseUrl()}}, FastOptions(), NoProxy());
        try {
            downloader.Download(QStringLiteral("/f/file.bin"), folder.path(), QStringLiteral("file.bin"), std::nullopt, {}, {});
        } catch (...) {
            // Records the failure without leaving the test, so the file and request checks below
            // still tell how far the download came.
            ADD_FAILURE() << Platform::MessageOf(std::current_exception()).toStdString();
        }
        EXPECT_TRUE(ReadFile(target) == c.now) << "the finished file is not the server's current version";
        const QList<Testing::RecordedRequest> requests = server.Requests();
        // At least two requests are needed: one that tries to resume at byte 100,000 and is
        // rejected, and one from the beginning. The last carries no range, which shows that
        // nothing of the old prefix was reused.
        ASSERT_GE(requests.size(), 2);
        EXPECT_EQ(requests.first().Headers.value("range"), "bytes=100000-");
        EXPECT_FALSE(requests.last().Headers.contains("range"));
    }
}

TEST_F(DownloadTest, TheSideFileKeepsTheCompleteLengthForTheNextResume) {
    const QByteArray content = RandomBytes(300000, 5);
    ServedFile file = Served(content);
    file.CutAt = 200000;
    m_server.Serve("/f/file.bin", file);
    auto downloader = Downloader();
    std::vector<QByteArray> metas;
    const TransferProgressReceiver progress = [&](const Helpers::TransferProgress& p) {
        // The side file is read at the moment of the retry because it exists only while the
        // download is unfinished; after success there would be nothing to read.
        if (p.Stage == Helpers::TransferStage::Retrying) metas.push_back(ReadFile(Meta()));
    };
    EXPECT_EQ(Run(downloader, QStringLiteral("/f/file.bin"), std::nullopt, {}, QStringLiteral("file.bin"), progress), nullptr);
    ASSERT_FALSE(metas.empty());
    // The format is the validator on one line and the complete length on the next. The length lets
    // a later resume notice a file that changed its size under the same tag.
    EXPECT_EQ(metas.front(), "\"v1\"\n300000\n");
    EXPECT_TRUE(ReadFile(Target()) == content);
}

TEST_F(DownloadTest, ExpectedFileIsCheckedAndAMismatchRemovesBothFiles) {
    const QByteArray content = RandomBytes(200000, 3);
    ServedFile file = Served(content);
    file.NoLength = true;  // only the hash proves this body complete
    file.ETag = "\"v1\"";
    m_server.Serve("/f/file.bin", file);
    auto downloader = Downloader();

    EXPECT_EQ(Run(downloader, QStringLiteral("/f/file.bin"), ExpectedFile{content.size(), Sha256(content)}), nullptr);
    EXPECT_TRUE(ReadFile(Target()) == content);

    QFile::remove(Target());
    // The second run starts from 50,000 correct bytes and a matching validator, so the transfer
    // itself succeeds. The expected size is right too, which leaves the hash as the only thing
    // that can fail.
    WriteFile(Partial(), content.left(50000));
    WriteFile(Meta(), "\"v1\"");
    const auto failure = Run(downloader, QStringLiteral("/f/file.bin"), ExpectedFile{content.size(), Sha256("other")});
    EXPECT_NE(As<Platform::InvalidData>(failure), nullptr) << Platform::MessageOf(failure).toStdString();
    // The wrong bytes must go together with their validator. If they stayed, the next download
    // would resume from them and fail on the same hash again.
    EXPECT_FALSE(QFile::exists(Partial()));
    EXPECT_FALSE(QFile::exists(Meta()));
    EXPECT_FALSE(QFile::exists(Target()));
}

// ---- watchdog -------------------------------------------------------------------------------------

DownloadOptions WatchdogOptions() {
    DownloadOptions options = FastOptions();
    // The silence limit is shorter than the window over which the rate is measured, so a server
    // that sends nothing is judged silent before its rate can be found too slow. Both are short to
    // keep the tests quick.
    options.SilenceLimit = 700ms;
    options.SlowWindow = 1500ms;
    return options;
}

TEST_F(DownloadTest, SilentServerTimesOutNotTooSlowAndTheNextRouteFinishes) {
    const QByteArray content = RandomBytes(300000, 11);
    LoopbackFileServer second;
    ServedFile stalling = Served(content);
    stalling.ETag = "\"v1\"";
    stalling.StallAt = 120000;  // the probe's one byte comes, then the transfer goes silent
    m_server.Serve("/f/file.bin", stalling);
    ServedFile good = Served(content);
    good.ETag = "\"v1\"";
    second.Serve("/f/file.bin", good);

    // The order of the servers matters: the stalling one is tried first, and the second is there
    // to be switched to once the watchdog gives up on the first.
    auto downloader = Downloader({m_server.BaseUrl(), second.BaseUrl()}, WatchdogOptions());
    std::vector<Helpers::TransferProgress> reports;
    std::exception_ptr failure;
    try {
        downloader.Download(QStringLiteral("/f/file.bin"), Folder(), QStringLiteral("file.bin"), std::nullopt,
                            [&](const Helpers::TransferProgress& p) { reports.push_back(p); }, {});
    } catch (...) {
        failure = std::current_exception();
    }
    EXPECT_EQ(failure, nullptr) << Platform::MessageOf(failure).toStdString();
    EXPECT_TRUE(ReadFile(Target()) == content);
    ASSERT_EQ(second.Requests().size(), 1);
    // The second server sees a single request, which goes on at the byte where the first fell
    // silent. What was received is kept across a change of server because both serve the same tag.
    EXPECT_EQ(second.Requests()[0].Headers.value("range"), "bytes=120000-");
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front().Stage, Helpers::TransferStage::Connecting);
    EXPECT_TRUE(std::any_of(reports.begin(), reports.end(), [](auto& p) { return p.Stage == Helpers::TransferStage::Retrying; }));
    // The last report shows 300,000 of 300,000 bytes and the normal stage again, so a display does
    // not stay at "retrying" after the download recovered.
    EXPECT_EQ(reports.back(), (Helpers::TransferProgress{300000, 300000, 0, Helpers::TransferStage::Downloading}));
}

TEST_F(DownloadTest, WatchdogVerdicts) {
    struct Case {
        const char* name;
        std::function<void(ServedFile&)> serve;
        bool tooSlow;
    };
    // Both servers send headers at once and differ in the body: one sends nothing, the other 2,000
    // bytes a second. The trickle keeps breaking the silence, so only the rate measured over the
    // slow window can end it.
    const std::vector<Case> cases = {
        {"headers then silence", [](ServedFile& f) { f.StallAt = 0; }, false},
        {"a trickle below the minimum rate", [](ServedFile& f) { f.TrickleBytesPerSecond = 2000; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackFileServer server;
        QTemporaryDir folder;
        ServedFile file = Served(RandomBytes(400000, 5));
        file.ETag = "\"v1\"";
        c.serve(file);
        server.Serve("/f/file.bin", file);
        DownloadOptions options = WatchdogOptions();
        // One attempt lets the watchdog's verdict come out directly instead of after a row of
        // retries, each lasting up to a full window.
        options.MaxFailedAttempts = 1;
        LexiwandServerDownload downloader(FileServers{{server.BaseUrl()}}, options, NoProxy());
        std::exception_ptr failure;
        try {
            downloader.Download(QStringLiteral("/f/file.bin"), folder.path(), QStringLiteral("file.bin"), std::nullopt, {}, {});
        } catch (...) {
            failure = std::current_exception();
        }
        const auto* timeout = As<ServerTimeoutException>(failure);
        ASSERT_NE(timeout, nullptr) << Platform::MessageOf(failure).toStdString();
        EXPECT_EQ(timeout->TooSlow(), c.tooSlow);
        // The two verdicts lead to different advice: a slow transfer points the user to their own
        // connection, a silent one to the server.
        EXPECT_EQ(*LexiwandServerDownload::DescribeFailure(failure),
                  c.tooSlow ? QStringLiteral("The download is too slow. Check your connection and try again later.")
                            : QStringLiteral("The server stopped sending data. Try again later."));
    }
}

TEST_F(DownloadTest, AttemptsThatAdvanceResetTheFailureCount) {
    // Every connection breaks after 70,000 bytes; with at most two failed attempts in a row the
    // download can only finish if each advancing attempt resets the count.
    const QByteArray content = RandomBytes(400000, 13);
    ServedFile file = Served(content);
    file.ETag = "\"v1\"";
    file.CutAfterBytes = 70000;
    m_server.Serve("/f/file.bin", file);
    DownloadOptions options = FastOptions();
    options.MaxFailedAttempts = 2;
    auto downloader = Downloader({}, options);
    EXPECT_EQ(Run(downloader), nullptr);
    EXPECT_TRUE(ReadFile(Target()) == content);
    // Five connections bring 70,000 bytes each, 350,000 together, and the sixth brings the
    // remaining 50,000. Five broken attempts are more than the limit of two, so without the reset
    // the download would have ended early.
    EXPECT_EQ(m_server.RequestCount(), 6);
}

// ---- routes ---------------------------------------------------------------------------------------

TEST(DownloadRoutes, DirectAndProxiedRoutesInOrder) {
    const std::vector<QUrl> servers = {QUrl(QStringLiteral("https://a.example")), QUrl(QStringLiteral("https://b.example"))};
    const auto direct = BuildRoutes(servers, QStringLiteral("/x"), NoProxy());
    ASSERT_EQ(direct.size(), 2u);
    EXPECT_EQ(direct[0].Description(), QStringLiteral("a.example"));
    EXPECT_EQ(direct[1].Description(), QStringLiteral("b.example"));

    const QUrl proxy(QStringLiteral("http://proxy.example:3128"));
    // The lookup names the same proxy for both servers. Each server then gives two routes, first
    // through the proxy and then direct, and both routes of one server come before the next
    // server: a via proxy, a, b via proxy, b.
    const auto proxied = BuildRoutes(servers, QStringLiteral("/x"), [&](const QUrl&) { return std::optional<QUrl>(proxy); });
    ASSERT_EQ(proxied.size(), 4u);
    EXPECT_EQ(proxied[0].Description(), QStringLiteral("a.example via proxy.example:3128"));
    EXPECT_FALSE(proxied[1].Proxy);
    EXPECT_EQ(proxied[1].Server, servers[0]);
    EXPECT_EQ(proxied[2].Description(), QStringLiteral("b.example via proxy.example:3128"));
    // A direct route connects to the server itself.
    EXPECT_EQ(proxied[3].ConnectTo(), servers[1]);
}

// Run by a second CTest entry with https_proxy set: the system's proxy settings give four routes.
TEST(DownloadRoutes, SystemProxyFromTheEnvironment) {
    if (qEnvironmentVariableIsEmpty("https_proxy")) GTEST_SKIP() << "https_proxy is not set for this run";
    // No options and no proxy lookup are passed here, unlike in the other tests, so the downloader
    // uses its own default and reads the system's settings.
    LexiwandServerDownload downloader(FileServers{{QUrl(QStringLiteral("https://a.example")), QUrl(QStringLiteral("https://b.example"))}});
    const auto routes = downloader.BuildRoutes(QStringLiteral("/x"));
    ASSERT_EQ(routes.size(), 4u);
    EXPECT_TRUE(routes[0].Proxy);
    EXPECT_EQ(routes[0].Proxy->port(), QUrl(qEnvironmentVariable("https_proxy")).port());
    EXPECT_FALSE(routes[1].Proxy);
}

TEST_F(DownloadTest, ProxiedRouteIsProbedFirstAndTunnels) {
    const QByteArray content = RandomBytes(100000, 17);
    m_server.Serve("/f/file.bin", Served(content, "\"v1\""));
    ConnectProxy proxy;
    // The lookup returns the loopback proxy for any address, which gives two routes to the one
    // server: through the tunnel and direct.
    auto downloader = Downloader({}, FastOptions(), [&](const QUrl&) { return std::optional<QUrl>(proxy.Url()); });
    EXPECT_EQ(Run(downloader), nullptr);
    EXPECT_TRUE(ReadFile(Target()) == content);
    ASSERT_TRUE(downloader.CachedRoute());
    // The direct route would work as well, so the finished file alone proves nothing about the
    // proxy; the remembered route shows which one was used.
    EXPECT_TRUE(downloader.CachedRoute()->Proxy);
    EXPECT_EQ(proxy.Tunnels(), 2);  // the probe and the transfer
}

TEST_F(DownloadTest, WhenNoProbedRouteAnswersTheLastIsTakenUnprobed) {
    // Two servers that refuse connections: the first is probed, the second taken as it is.
    const QUrl closedA(QStringLiteral("https://127.0.0.1:9"));
    // Both addresses lead to the same closed port, but the different host names let the check at
    // the end tell which route was remembered.
    const QUrl closedB(QStringLiteral("https://localhost:9"));
    DownloadOptions options = FastOptions();
    // One failed attempt ends the download, so the remembered route is the first choice and not
    // the result of later switching.
    options.MaxFailedAttempts = 1;
    auto downloader = Downloader({closedA, closedB}, options);
    const auto failure = Run(downloader);
    ASSERT_NE(failure, nullptr);
    EXPECT_TRUE(Helpers::NetworkFailure::IsConnectionFailure(failure)) << Platform::MessageOf(failure).toStdString();
    EXPECT_EQ(*LexiwandServerDownload::DescribeFailure(failure),
              QStringLiteral("No connection to the download server. Check your internet connection and try again."));
    ASSERT_TRUE(downloader.CachedRoute());
    EXPECT_EQ(downloader.CachedRoute()->Server, closedB);
}

// ---- cancellation and resume, threads --------------------------------------------------------------

TEST_F(DownloadTest, CancelMidBodyKeepsTheResumeFilesAndTheNextRunResumesByteExact) {
    const QString real = Testing::TestDataDir() + QStringLiteral("/dictionaries/xmlittre/XMLittre.dict.dz");
    if (!QFile::exists(real)) GTEST_SKIP() << "real data missing: " << real.toStdString() << " (scripts/setup)";
    const QByteArray content = ReadFile(real);
    ServedFile file;
    file.LocalPath = real;
    file.ETag = "\"xmlittre\"";
    // The server stops halfway and keeps the connection open, which gives the test a fixed point
    // at which to cancel.
    file.StallAt = content.size() / 2;
    m_server.Serve("/dictionaries/xmlittre.dict.dz", file);

    auto downloader = Downloader();
    CancellationTokenSource cancel;
    Platform::Task<QString> task =
        downloader.DownloadFileAsync(QStringLiteral("/dictionaries/xmlittre.dict.dz"), Folder(), QStringLiteral("file.bin"),
                                     std::nullopt, {}, cancel.Token());
    // The download runs as soon as it is called, not when the task is awaited. Waiting for exactly
    // half the size on disk makes sure that the body was under way and that its bytes were written
    // before the cancellation.
    ASSERT_TRUE(Testing::WaitUntil([&] { return QFileInfo(Partial()).size() == content.size() / 2; }, 20000));
    cancel.Cancel();
    EXPECT_THROW(Platform::RunSync(std::move(task)), Platform::OperationCanceled);
    // Cancelling must neither shorten nor remove what was received; the side file checked next is
    // needed as well, since without a validator these bytes could not be resumed.
    EXPECT_EQ(QFileInfo(Partial()).size(), content.size() / 2);
    EXPECT_EQ(ReadFile(Meta()), "\"xmlittre\"\n" + QByteArray::number(content.size()) + "\n");
    EXPECT_EQ(LexiwandServerDownload::GetBytesOnDisk(Folder(), QStringLiteral("file.bin")), content.size() / 2);

    // Minus one turns the stall off, so the same path and tag now deliver the whole file.
    file.StallAt = -1;
    m_server.Serve("/dictionaries/xmlittre.dict.dz", file);
    EXPECT_EQ(Run(downloader, QStringLiteral("/dictionaries/xmlittre.dict.dz"), ExpectedFile{content.size(), Sha256(content)}),
              nullptr);
    EXPECT_EQ(Sha256(ReadFile(Target())), Sha256(content));
    // The last request is checked because the server still holds those of the cancelled run.
    EXPECT_EQ(m_server.Requests().last().Headers.value("range"), "bytes=" + QByteArray::number(content.size() / 2) + "-");
    // Once finished, the count comes from the target file; before, while only the partial file
    // existed, it was half the size.
    EXPECT_EQ(LexiwandServerDownload::GetBytesOnDisk(Folder(), QStringLiteral("file.bin")), content.size());
}

TEST_F(DownloadTest, TheAwaiterContinuesOnItsOwnThreadOrAPoolThreadNeverTheDownloadThread) {
    const QByteArray content = RandomBytes(50000, 19);
    m_server.Serve("/f/file.bin", Served(content, "\"v1\""));
    auto downloader = Downloader();
    struct Where {
        QString resumedOn;
        bool onCallerThread = false;
        QString error;
    };
    // Awaits a download and notes where the coroutine continued.
    auto await = [&](QString name) -> Platform::Task<Where> {
        // Remembered before the first suspension, because after co_await the coroutine may be
        // running on another thread.
        QThread* before = QThread::currentThread();
        Where where;
        try {
            co_await downloader.DownloadFileAsync(QStringLiteral("/f/file.bin"), Folder(), name, std::nullopt, {}, {});
        } catch (const std::exception& e) {
            where.error = QString::fromUtf8(e.what());
        }
        where.resumedOn = QThread::currentThread()->objectName();
        where.onCallerThread = QThread::currentThread() == before;
        co_return where;
    };

    // The main thread has a Qt event loop to return to, so here the continuation must come back to
    // exactly the calling thread.
    const Where ui = Platform::RunSync(await(QStringLiteral("ui.bin")));
    EXPECT_TRUE(ui.error.isEmpty()) << ui.error.toStdString();
    EXPECT_TRUE(ui.onCallerThread);

    std::promise<Where> plain;
    // A plain thread and a pool thread offer no running event loop to return to. The test
    // therefore does not demand the calling thread for them, only that the continuation is off the
    // download's own thread.
    std::thread([&] { plain.set_value(Platform::RunSync(await(QStringLiteral("plain.bin")))); }).join();
    std::promise<Where> pool;
    QThreadPool::globalInstance()->start([&] { pool.set_value(Platform::RunSync(await(QStringLiteral("pool.bin")))); });
    // Waiting on the second future also keeps the captured references valid: the pool job has
    // delivered its result before the test leaves this scope.
    for (Where where : {plain.get_future().get(), pool.get_future().get()}) {
        EXPECT_TRUE(where.error.isEmpty()) << where.error.toStdString();
        // Download threads are recognised by the prefix "download:" in their name. Continuing on
        // one would let a caller's code hold up the thread that serves the transfer.
        EXPECT_FALSE(where.resumedOn.startsWith(QStringLiteral("download:"))) << where.resumedOn.toStdString();
    }
    // Each caller used a file name of its own, since two downloads of the same target refuse each
    // other.
    for (const char* name : {"ui.bin", "plain.bin", "pool.bin"}) EXPECT_TRUE(ReadFile(QDir(Folder()).filePath(QLatin1String(name))) == content);
}

TEST_F(DownloadTest, SecondDownloadOfTheSameTargetFailsAtOnce) {
    // Claims the target for the whole test, as a running download would. The second download must
    // fail while this object lives, instead of waiting for it or writing into the same partial
    // file.
    PartialFile held(Target());
    m_server.Serve("/f/file.bin", Served(QByteArray("abc"), "\"v1\""));
    auto downloader = Downloader();
    const auto failure = Run(downloader);
    std::string message;
    EXPECT_NE(As<Platform::IoError>(failure, &message), nullptr);
    EXPECT_NE(message.find("already being downloaded"), std::string::npos) << message;
    EXPECT_EQ(m_server.RequestCount(), 0);
}

// ---- refused input, certificates --------------------------------------------------------------------

TEST_F(DownloadTest, HostilePathsAndNamesAreRefusedBeforeAnyRequest) {
    m_server.Serve("/f/file.bin", Served(QByteArray("abc"), "\"v1\""));
    auto downloader = Downloader();
    const QString own = m_server.BaseUrl().toString();
    struct Case {
        QString path;
        QString name;
    };
    // The paths try to climb out of the folder, plainly or percent-encoded, to name another host
    // ("//evil.example/x" is an address without a scheme), or to carry a query, backslash or line
    // break. The last two entries have a good path but a file name that would leave the target
    // folder.
    const std::vector<Case> cases = {
        {QStringLiteral("../x"), QStringLiteral("file.bin")},
        {QStringLiteral("/f/../x"), QStringLiteral("file.bin")},
        {QStringLiteral("//evil.example/x"), QStringLiteral("file.bin")},
        {QStringLiteral("/f/%2e%2e/x"), QStringLiteral("file.bin")},
        {QStringLiteral("/f\\x"), QStringLiteral("file.bin")},
        {QStringLiteral("/f/x?y=1"), QStringLiteral("file.bin")},
        {QStringLiteral("/f/x\n"), QStringLiteral("file.bin")},
        {QStringLiteral("https://evil.example/f/file.bin"), QStringLiteral("file.bin")},
        {QStringLiteral("https://localhost:1/f/file.bin"), QStringLiteral("file.bin")},
        {QStringLiteral("/f/file.bin"), QStringLiteral("a/b")},
        {QStringLiteral("/f/file.bin"), QStringLiteral("..")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString() + " → " + c.name.toStdString());
        // The type matters: an ArgumentError shows that the input itself was turned down, while a
        // network failure would mean that the address had been tried.
        EXPECT_NE(As<Platform::ArgumentError>(Run(downloader, c.path, std::nullopt, {}, c.name)), nullptr);
    }
    EXPECT_EQ(m_server.RequestCount(), 0);
    // A full address on the configured server itself is fine.
    EXPECT_EQ(Run(downloader, own + QStringLiteral("/f/file.bin")), nullptr);
}

TEST_F(DownloadTest, UntrustedCertificateIsASecureConnectionError) {
    m_server.Serve("/f/file.bin", Served(QByteArray("abc"), "\"v1\""));
    DownloadOptions options = FastOptions();
    // The loopback server's certificate is trusted only through this extra list. With the list
    // empty, the TLS handshake fails before any of the file is sent.
    options.ExtraCaCertificates.clear();
    options.MaxFailedAttempts = 1;
    auto downloader = Downloader({}, options);
    const auto failure = Run(downloader);
    const auto* error = As<Platform::HttpRequestException>(failure);
    ASSERT_NE(error, nullptr) << Platform::MessageOf(failure).toStdString();
    EXPECT_EQ(error->Error(), Platform::HttpRequestError::SecureConnectionError);
    EXPECT_FALSE(QFile::exists(Target()));
    // The user is told the server could not be verified, not that there is no connection.
    const auto described = LexiwandServerDownload::DescribeFailure(failure);
    ASSERT_TRUE(described.has_value());
    EXPECT_TRUE(described->contains(QStringLiteral("certificate"))) << described->toStdString();
}

TEST(DownloadConfiguration, ServersComeFromTheEnvironmentOrTheFileAndNoneIsBuiltIn) {
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("file-servers.json"));
    // An empty environment is passed on purpose, so that servers configured on the machine running
    // the test do not get in.
    QProcessEnvironment none;
    // The file does not exist yet. That counts as "not configured" and is not an error.
    EXPECT_FALSE(FileServers::Load(file, none).IsConfigured());
    WriteFile(file, R"({"Servers": ["https://one.example/base", "http://plain.example", "https://two.example"]})");
    const FileServers fromFile = FileServers::Load(file, none);
    ASSERT_EQ(fromFile.Servers.size(), 2u);  // plain http is dropped
    // The server's own path is kept and the file's path is joined to it, so "/base" and "/m/x.zip"
    // give "/base/m/x.zip". Ordinary URL resolution would drop "/base" because the second path
    // starts with a slash.
    EXPECT_EQ(FileServers::FileUrl(fromFile.Servers[0], QStringLiteral("/m/x.zip")).toString(),
              QStringLiteral("https://one.example/base/m/x.zip"));
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("LEXIWAND_FILE_SERVERS"), QStringLiteral("https://env.example  https://env2.example"));
    // The environment replaces the servers from the file instead of adding to them: two, not four.
    // The two spaces between the addresses must not count as an empty third entry.
    EXPECT_EQ(FileServers::Load(file, environment).Servers.size(), 2u);
    EXPECT_EQ(FileServers::Load(file, environment).Servers[0].host(), QStringLiteral("env.example"));

    // A downloader without servers can be built; it fails only when a download is asked for, so a
    // program can start without this configuration.
    LexiwandServerDownload unconfigured{FileServers{}};
    EXPECT_THROW(unconfigured.Download(QStringLiteral("/x"), folder.path(), QStringLiteral("x"), std::nullopt, {}, {}),
                 Platform::InvalidOperation);
}

// ---- the analyzer pack through the real downloader -------------------------------------------------

class PackModel : public Core::Segmentation::AnalyzerModel {
public:
    QString FolderName() const override { return QStringLiteral("downloadtest"); }
    QString DownloadPath() const override { return QStringLiteral("/models/test/pack.zip"); }
    QString ArchiveFileName() const override { return QStringLiteral("pack.zip"); }
    // The same file name is written into the test archive below; with another name the model would
    // count as missing even after a successful unpack.
    bool IsInstalled() const override { return QFile::exists(FolderPath() + QStringLiteral("/system.dic")); }

protected:
    void Unpack(Core::Segmentation::ModelArchive& archive, const QString& folder, const CancellationToken& token) const override {
        for (const auto& entry : archive.Entries()) {
            // Takes over the regular files under the paths they have in the archive and passes
            // over other kinds of entry.
            if (entry.Type == Core::Segmentation::ModelArchiveEntryType::File) Extract(archive, entry, folder, entry.Path, token);
        }
    }
};

TEST_F(DownloadTest, AnalyzerPackDownloadsAndUnpacksEndToEnd) {
    // A real dictionary file packed as the model's one file.
    const QString real = Testing::TestDataDir() + QStringLiteral("/dictionaries/xmlittre/XMLittre.dict.dz");
    if (!QFile::exists(real)) GTEST_SKIP() << "real data missing: " << real.toStdString() << " (scripts/setup)";
    QTemporaryDir scratch;
    const QString served = scratch.filePath(QStringLiteral("pack.zip"));
    QProcess zipper;
    // The archive is built by another program, so the unpacking code is tested against a zip it
    // did not write itself. The real file is stored as "system.dic", the name IsInstalled looks
    // for.
    zipper.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w'); z.write(sys.argv[2],'system.dic'); z.close()"),
                  served, real});
    ASSERT_TRUE(zipper.waitForFinished(120000) && zipper.exitCode() == 0);
    ServedFile file;
    file.LocalPath = served;
    file.ETag = "\"pack\"";
    m_server.Serve("/models/test/pack.zip", file);
    PackModel model;
    // An installation left by an earlier run would make IsInstalled true before anything was
    // downloaded, so it is removed first and again at the end.
    model.Delete();
    auto downloader = Downloader();
    std::vector<Core::Segmentation::DictionaryInstallProgress> reports;
    Platform::RunSync(model.DownloadAsync(downloader, [&](const auto& p) { reports.push_back(p); }, {}));
    EXPECT_TRUE(model.IsInstalled());
    EXPECT_TRUE(ReadFile(model.FolderPath() + QStringLiteral("/system.dic")) == ReadFile(real));
    // The archive is needed only until it is unpacked; keeping it would hold the disk space for
    // the data twice.
    EXPECT_FALSE(QFile::exists(model.FolderPath() + QStringLiteral("/pack.zip")));
    ASSERT_FALSE(reports.empty());
    // Unpacking follows the download, so the last report must come from that stage.
    EXPECT_TRUE(reports.back().Unpacking);
    model.Delete();
}

}  // namespace
