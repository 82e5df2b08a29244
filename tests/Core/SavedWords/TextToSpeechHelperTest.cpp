/*
 * Checks how a text becomes a speech file: what is sent to the gateway, when the cache answers
 * instead, and which failures give no file, a crash report or an exception. The fixture installs a
 * scripted gateway and a recording crash sink in process-wide places and clears the shared memory
 * cache. Each test calls Synthesize synchronously, then looks at the file, the recorded requests
 * and the reports. Those shared places must be reset after each test, or later tests would meet
 * this one's gateway or cached audio.
 */
#include "Core/SavedWords/Models/TextToSpeechHelper.h"
#include "Platform/AppHandles.h"
#include "Platform/CrashReporting.h"
#include "Platform/Exceptions.h"
#include "Platform/Tasks.h"
#include "Utils/Gateway/GatewayAPIService.h"
#include "support/MinimalGateway.h"
#include "support/RecordingCrashSink.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

using namespace Lexiwand;
using Core::SavedWords::Models::TextToSpeechHelper;

namespace {

// A gateway whose speech answer the test scripts; it records what was asked.
class SpeechGateway : public Testing::MinimalGateway {
public:
    // Returns audio unless a test replaces it; an answer that throws stands for a failed request.
    std::function<QByteArray(const QString&)> answer = [](const QString&) { return QByteArray("ID3audio"); };
    QStringList asked;
    Platform::Task<QByteArray> TTS(QString text, QString languageTag, Platform::CancellationToken) override {
        // Recorded before the answer runs, so a request that then fails still counts as asked.
        // "chat." in "fr" is kept as "chat.|fr".
        asked << text + u'|' + languageTag;
        co_return answer(text);
    }
};

class TextToSpeechHelperTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The cache outlives a test, and audio left in it would keep the gateway from being asked.
        Platform::AppHandles::MemoryCache().Clear();
        Utils::Gateway::GatewayAPIService::Install(m_gateway);
        Platform::CrashReporting::SetSink(m_crashes);
    }
    void TearDown() override {
        Platform::CrashReporting::SetSink(nullptr);
        Utils::Gateway::GatewayAPIService::Install(nullptr);
        Platform::AppHandles::MemoryCache().Clear();
    }
    // Passes a default token that nobody cancels and blocks until the task ends; exceptions from
    // the task come out here.
    std::optional<QString> Say(const QString& text, const QString& language, const QString& path) {
        return Platform::RunSync(TextToSpeechHelper::Synthesize(text, language, path, {}));
    }
    // A missing file and an empty one both read as empty bytes.
    static QByteArray Read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    std::shared_ptr<SpeechGateway> m_gateway = std::make_shared<SpeechGateway>();
    std::shared_ptr<Testing::RecordingCrashSink> m_crashes = std::make_shared<Testing::RecordingCrashSink>();
    QTemporaryDir m_dir;
};

TEST_F(TextToSpeechHelperTest, EndsTheTextLikeASentenceAndCachesUnderTheTextAsGiven) {
    // The folder "a" does not exist yet, so a missing parent folder is covered as well.
    const QString first = m_dir.filePath(QStringLiteral("a/word.mp3"));
    ASSERT_EQ(Say(QStringLiteral("chat"), QStringLiteral("fr"), first), first);
    EXPECT_EQ(Read(first), QByteArray("ID3audio"));  // folder made on the way

    // Within ten minutes the same word is written again from the cache, without the gateway.
    const QString second = m_dir.filePath(QStringLiteral("again.mp3"));
    ASSERT_EQ(Say(QStringLiteral("chat"), QStringLiteral("fr"), second), second);
    EXPECT_EQ(Read(second), QByteArray("ID3audio"));

    // This text already ends in a question mark, so no full stop is added to it.
    ASSERT_TRUE(Say(QStringLiteral("Ça va?"), QStringLiteral("fr"), m_dir.filePath(QStringLiteral("q.mp3"))));
    // Three calls led to two requests, which shows that the second "chat" came from the cache. It
    // also shows that the added full stop goes only to the gateway.
    EXPECT_EQ(m_gateway->asked, (QStringList{QStringLiteral("chat.|fr"), QStringLiteral("Ça va?|fr")}));
    EXPECT_TRUE(m_crashes->Reports().isEmpty());
}

TEST_F(TextToSpeechHelperTest, NoAudioWritesNoFile) {
    struct Case {
        const char* name;
        QString text;
        QString language;
        // Null leaves the gateway's current answer in place. The two blank rows come first, while
        // that is still the default audio, so it is the blank input that prevents a file.
        std::function<QByteArray(const QString&)> answer;
        bool reported;
    };
    const Case cases[] = {
        {"blank text", QStringLiteral(" \t"), QStringLiteral("en"), nullptr, false},
        {"blank language", QStringLiteral("cat"), QString(), nullptr, false},
        {"empty answer", QStringLiteral("cat"), QStringLiteral("en"), [](const QString&) { return QByteArray(); }, false},
        {"no connection is ordinary", QStringLiteral("cat"), QStringLiteral("en"),
         [](const QString&) -> QByteArray {
             throw Platform::HttpRequestException(QStringLiteral("refused"), Platform::HttpRequestError::ConnectionError);
         },
         false},
        {"a gateway refusal is reported", QStringLiteral("cat"), QStringLiteral("en"),
         [](const QString&) -> QByteArray {
             // The gateway did respond here, with status 418, which sets this row apart from the
             // connection error above: one is reported, the other is not.
             throw Platform::HttpRequestException(QStringLiteral("teapot"), Platform::HttpRequestError::Unknown, 418);
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.answer) m_gateway->answer = c.answer;
        // A new sink for each row starts the count of reports at zero.
        Platform::CrashReporting::SetSink(m_crashes = std::make_shared<Testing::RecordingCrashSink>());
        const QString path = m_dir.filePath(QString::fromUtf8(c.name) + QStringLiteral(".mp3"));
        // These failures end in an empty result, not in an exception.
        EXPECT_EQ(Say(c.text, c.language, path), std::nullopt);
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_EQ(m_crashes->Reports().size(), c.reported ? 1 : 0);
    }
}

TEST_F(TextToSpeechHelperTest, CancellationAndWriteFailuresReachTheCaller) {
    // Cancelled before the call starts, so the outcome does not depend on timing.
    Platform::CancellationTokenSource cancelled;
    cancelled.Cancel();
    EXPECT_THROW(Platform::RunSync(TextToSpeechHelper::Synthesize(QStringLiteral("cat"), QStringLiteral("en"),
                                                                  m_dir.filePath(QStringLiteral("c.mp3")),
                                                                  cancelled.Token())),
                 Platform::OperationCanceled);
    // A file where the folder should be.
    QFile blocker(m_dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The gateway answers with audio here, so the failure comes from writing: "file" is a plain
    // file and cannot hold "cat.mp3". Unlike a failed request, this is thrown to the caller.
    EXPECT_THROW(Say(QStringLiteral("cat"), QStringLiteral("en"), m_dir.filePath(QStringLiteral("file/cat.mp3"))),
                 Platform::IoError);
}

}  // namespace
