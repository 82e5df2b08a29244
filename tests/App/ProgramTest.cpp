// Starts the real program under the test X server and ends it the way a user or the session does.
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QThread>

#include <QDir>
#include <QProcess>
#include <csignal>

TEST(Program, EndsWithCodeZeroOnSigintAndSigterm) {
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        // The program creates this folder once its signal handling is in place.
        const QString temp = qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/Lexiwand/Temp");
        QDir(temp).removeRecursively();
        QProcess program;
        program.setProgram(qEnvironmentVariable("LEXIWAND_BUILD_DIR") + QStringLiteral("/lexiwand"));
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start();
        ASSERT_TRUE(program.waitForStarted(10000));
        // Give it time to reach its event loop and create its folders.
        ASSERT_TRUE(Lexiwand::Testing::WaitUntil([&] { return QDir(temp).exists(); }, 20000));
        ::kill(static_cast<pid_t>(program.processId()), signal);
        ASSERT_TRUE(program.waitForFinished(10000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
    }
}
