// The engine service over a content folder of small StarDict dictionaries.

#include "Core/Dictionaries/DictionaryEngineService.h"
#include "Platform/AppHandles.h"

#include "DictionaryTestSupport.h"

#include <QThreadPool>

#include <thread>

namespace {
using namespace Lexiwand;
using namespace Lexiwand::Core::Dictionaries;

// Gives each test a fresh content folder with two dictionaries and a service that has not opened
// either of them yet.
class DictionaryEngineServiceTest : public ::testing::Test {
protected:
    // The resource file has a blank in its name, so that the addresses pointing to it need
    // percent-encoding.
    DictionaryEngineServiceTest() {
        Testing::WriteTextDictionary(content, QStringLiteral("one"), {{"apple", "a fruit"}});
        Testing::WriteTextDictionary(content, QStringLiteral("two"), {{"pear", "another fruit"}}, "Two");
        QDir(content).mkpath(QStringLiteral("two/res/img"));
        Testing::DictionaryFiles::WriteFile(QDir(content).filePath(QStringLiteral("two/res/img/a b.png")), "PNG");
    }
    // The order of the members counts: content and service both read the path of folder while they
    // are initialised, and on destruction the service goes before the folder is deleted.
    QTemporaryDir folder;
    QString content = QDir(folder.path()).filePath(QStringLiteral("content"));
    DictionaryEngineService service{folder.path()};
};

TEST_F(DictionaryEngineServiceTest, BulkOpeningCollectsFailuresFromAnyThread) {
    // The missing dictionary stands in the middle, so a failure that stopped the run would leave
    // "two" closed.
    const QStringList ids{QStringLiteral("one"), QStringLiteral("missing"), QStringLiteral("two")};
    // The failure is kept as an exception pointer, and rethrowing it is how its type is checked.
    // ASSERT_EQ leaves only this lambda, which still keeps failures[0] from being read when the
    // list is empty.
    auto check = [&](const std::vector<DictionaryEngineService::OpenFailure>& failures) {
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0].Identifier, QStringLiteral("missing"));
        EXPECT_THROW(std::rethrow_exception(failures[0].Error), Platform::DirectoryNotFound);
        EXPECT_TRUE(service.IsOpen(QStringLiteral("one")) && service.IsOpen(QStringLiteral("two")));
    };
    check(Platform::RunSync(service.OpenAllAsync(ids)));  // the UI thread

    // Without closing everything first, "one" and "two" would still be open from the run before,
    // and the IsOpen check would pass even if this run opened nothing. It also shows that the
    // service can be used again after Dispose.
    service.Dispose();
    std::vector<DictionaryEngineService::OpenFailure> fromThread;
    std::thread([&] { fromThread = Platform::RunSync(service.OpenAllAsync(ids)); }).join();
    check(fromThread);

    service.Dispose();
    std::vector<DictionaryEngineService::OpenFailure> fromPool;
    QThreadPool::globalInstance()->start([&] { fromPool = Platform::RunSync(service.OpenAllAsync(ids)); });
    // Waiting here makes sure that the worker has stored its result before it is read.
    QThreadPool::globalInstance()->waitForDone();
    check(fromPool);
}

TEST_F(DictionaryEngineServiceTest, ArticlesDescriptionsAndClosing) {
    Platform::RunSync(service.OpenAsync(QStringLiteral("one")));
    // Starts at a value that is no valid fraction, so 1.0 below shows that the callback ran and
    // that its last report was the finished state.
    double last = -1;
    Platform::RunSync(service.OpenAsync(QStringLiteral("two"), [&](double fraction) { last = fraction; }));
    EXPECT_EQ(last, 1.0);

    EXPECT_TRUE(service.GetArticle(QStringLiteral("one"), u"apple").has_value());
    EXPECT_FALSE(service.GetArticle(QStringLiteral("one"), u"pear").has_value());
    // An identifier that was never opened gives no article instead of an exception.
    EXPECT_FALSE(service.GetArticle(QStringLiteral("nobody"), u"apple").has_value());

    const auto described = service.Describe();
    ASSERT_EQ(described.size(), 2u);
    EXPECT_EQ(described[1].Identifier, QStringLiteral("two"));
    EXPECT_EQ(described[1].Name, QStringLiteral("Two"));
    EXPECT_EQ(described[1].WordCount, 1);

    Platform::RunSync(service.CloseAsync(QStringLiteral("one")));
    // Closing what is not open must pass quietly; an exception here would fail the test.
    Platform::RunSync(service.CloseAsync(QStringLiteral("never-opened")));
    EXPECT_FALSE(service.GetArticle(QStringLiteral("one"), u"apple").has_value());
    // An identifier is used as a folder name below content, so one that climbs out of it is
    // refused as a bad argument.
    EXPECT_THROW(Platform::RunSync(service.OpenAsync(QStringLiteral("../one"))), Platform::ArgumentError);
}

TEST_F(DictionaryEngineServiceTest, ResourcesByArticleUrl) {
    // Only "two" is opened. "one" stays closed for the check after the loop, where a closed
    // dictionary has to give no resource.
    Platform::RunSync(service.OpenAsync(QStringLiteral("two")));
    struct Case {
        const char* name;
        const char* url;
        bool found;
    };
    // In the found cases the address comes down to img/a b.png inside the res folder of "two",
    // with or without the leading identifier. The prefix "one" is not the asked identifier, so it
    // counts as a folder that does not exist there. The last address decodes to
    // ../../one/dict.ifo, which from two/res would lead into the folder of "one".
    const Case cases[] = {
        {"no scheme", "file/two/img/a%20b.png", false},
        {"no path after the host", "lexiwand://file", false},
        {"identifier prefix and an escaped blank", "lexiwand://file/two/img/a%20b.png", true},
        {"path without the identifier", "lexiwand://file/img/a%20b.png", true},
        {"another prefix stays part of the path", "lexiwand://file/one/img/a%20b.png", false},
        {"escaped climb stays inside", "lexiwand://file/two/..%2F..%2Fone%2Fdict.ifo", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto resource = service.GetResource(QStringLiteral("two"), QString::fromLatin1(c.url));
        EXPECT_EQ(resource.has_value(), c.found);
        if (resource) EXPECT_EQ(resource->Data, QByteArray("PNG"));
    }
    EXPECT_FALSE(service.GetResource(QStringLiteral("one"), QStringLiteral("lexiwand://file/one/x.png")).has_value());

    // A key beyond ASCII comes percent-encoded like the rest of the path.
    const QString cyrillic = QStringLiteral("словарь");
    Testing::WriteTextDictionary(content, cyrillic, {{"pear", "a fruit"}});
    QDir(content).mkpath(cyrillic + QStringLiteral("/res/img"));
    Testing::DictionaryFiles::WriteFile(QDir(content).filePath(cyrillic + QStringLiteral("/res/img/a b.png")), "PNG");
    Platform::RunSync(service.OpenAsync(cyrillic));
    // The identifier is encoded byte by byte from UTF-8: its first letter becomes %D1%81. The
    // service has to decode the address as UTF-8 to recognise the identifier in it.
    const QString url = QStringLiteral("lexiwand://file/") + QString::fromLatin1(cyrillic.toUtf8().toPercentEncoding()) +
                        QStringLiteral("/img/a%20b.png");
    const auto resource = service.GetResource(cyrillic, url);
    ASSERT_TRUE(resource.has_value()) << url.toStdString();
    EXPECT_EQ(resource->Data, QByteArray("PNG"));
}

// Access and missing-file errors count as unavailable files. A format error, and also an exception
// type the platform layer does not define, fall under failed indexing.
TEST(DictionaryEngineServiceLoadFailureTest, NamesFilesOrIndexing) {
    const QString unavailable = Platform::AppHandles::ResourceLoader().GetString(QStringLiteral("DictionaryInfo_ErrorFilesUnavailable"));
    const QString indexing = Platform::AppHandles::ResourceLoader().GetString(QStringLiteral("DictionaryInfo_ErrorIndexingFailed"));
    // If both texts were missing from the resources, they would be equal and the comparisons below
    // could no longer tell the two messages apart.
    ASSERT_FALSE(unavailable.isEmpty() || indexing.isEmpty());
    EXPECT_EQ(DictionaryEngineService::DescribeLoadFailure(std::make_exception_ptr(Platform::AccessDenied(""))), unavailable);
    EXPECT_EQ(DictionaryEngineService::DescribeLoadFailure(std::make_exception_ptr(Platform::FileNotFound(""))), unavailable);
    EXPECT_EQ(DictionaryEngineService::DescribeLoadFailure(std::make_exception_ptr(Platform::FormatError(""))), indexing);
    EXPECT_EQ(DictionaryEngineService::DescribeLoadFailure(std::make_exception_ptr(std::runtime_error("x"))), indexing);
}

}  // namespace
