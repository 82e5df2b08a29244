// The one sound player, on real sound files fetched by setup.
#include "Services/MediaPlayerService.h"

#include "support/RecordingCrashSink.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QMediaPlayer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using Lexiwand::Services::MediaPlayerService;

namespace {

// Debian's default media backend decodes nothing; the program picks FFmpeg the same way.
const bool kMediaBackend = [] {
    // Set while the program's globals are initialised, before a test can create a player, because
    // Qt reads the variable when it loads its media backend. A value that is already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    return true;
}();

QString Sound(const char* name) {
    return Lexiwand::Testing::TestDataDir() + QStringLiteral("/dictionaries-sounds/czech-sounds/res/") +
           QString::fromLatin1(name);
}

}  // namespace

TEST(MediaPlayerService, ANewSoundReplacesTheOneLoadedAndMissingFilesAreReported) {
    const QString wav = Sound("hello.wav"), ogg = Sound("hello.ogg");
    if (!QFile::exists(wav) || !QFile::exists(ogg)) GTEST_SKIP() << "setup's sound files are missing";
    auto recorder = std::make_shared<Lexiwand::Testing::RecordingCrashSink>();
    auto& sink = *recorder;
    // The sink is global to the process, so the end of the test takes it out again. Until then it
    // collects the reports that are checked below.
    Lexiwand::Platform::CrashReporting::SetSink(recorder);
    MediaPlayerService service;
    service.StopMedia();
    // Neither stopping without a player nor playing an empty path may create one.
    service.PlayMedia(QString());
    EXPECT_EQ(service.Player(), nullptr) << "nothing is made before a sound is played";

    service.PlayMedia(wav);
    ASSERT_NE(service.Player(), nullptr);
    EXPECT_EQ(service.Player()->source().toLocalFile(), wav);
    // Setting a source succeeds before the file is read. A duration above zero shows that the
    // backend has really opened the sound, which gets up to 10 s.
    EXPECT_TRUE(Lexiwand::Testing::WaitUntil([&] { return service.Player()->duration() > 0; }, 10'000));
    service.PlayMedia(ogg);
    EXPECT_EQ(service.Player()->source().toLocalFile(), ogg);
    EXPECT_EQ(service.Player()->position(), 0);
    EXPECT_TRUE(sink.Reports().isEmpty()) << sink.Reports().join(u'\n').toStdString();

    service.PlayMedia(Sound("absent.wav"));
    EXPECT_EQ(service.Player()->source().toLocalFile(), ogg) << "a missing file changes nothing";
    // The missing file is reported once, through the crash sink and not by an exception.
    EXPECT_EQ(sink.Reports().size(), 1);

    service.StopMedia();
    // Stopping unloads the file but keeps the player; only Dispose gives that up.
    EXPECT_TRUE(service.Player()->source().isEmpty());
    service.Dispose();
    EXPECT_EQ(service.Player(), nullptr);
    Lexiwand::Platform::CrashReporting::SetSink(nullptr);
}
