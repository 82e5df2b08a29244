// The lexiwand-lookup developer tool: folder names as users type them, damaged entries reported
// per word, and the plain text output.

#include "EngineTestFiles.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
using namespace Lexiwand::Testing::DictionaryFiles;

// What one run of the tool left behind. Only standard output is kept, so messages on standard
// error are not part of out.
struct ToolRun {
    int exitCode;
    std::string out;
};

// Runs the built program as a separate process, so real argument handling and exit codes are
// tested. LEXIWAND_BUILD_DIR must name the build folder, or the program is not found.
ToolRun Lookup(const QStringList& args, const QString& workingDirectory = {}) {
    QProcess tool;
    tool.setProgram(qEnvironmentVariable("LEXIWAND_BUILD_DIR") + QStringLiteral("/tools/lexiwand-lookup"));
    tool.setArguments(args);
    if (!workingDirectory.isEmpty()) tool.setWorkingDirectory(workingDirectory);
    tool.start();
    // EXPECT rather than ASSERT, because a function that returns a value cannot use the fatal
    // form.
    EXPECT_TRUE(tool.waitForFinished(30'000));
    return {tool.exitCode(), tool.readAllStandardOutput().toStdString()};
}

class LookupToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = QDir(m_root.path()).filePath(QStringLiteral("dict"));
        // "b" spans chunks of the data file that are cut out below; "a" lies in the intact first one.
        const QByteArray long_ = SampleData(20'000);
        WriteStarDict(m_folder, QStringLiteral("d"), {{"a", "<b>alpha</b>\nline"}, {"b", long_}}, {"sametypesequence=g"});
        QByteArray dz = Dictzip(ReadFile(m_folder + QStringLiteral("/d.dict")));
        // Cuts a quarter of the compressed file out, starting at its middle, so the beginning
        // still unpacks.
        dz.remove(dz.size() / 2, dz.size() / 4);
        WriteFile(m_folder + QStringLiteral("/d.dict.dz"), dz);
        // With the plain data file gone, only the damaged compressed one is left to read.
        QFile::remove(m_folder + QStringLiteral("/d.dict"));
    }
    QTemporaryDir m_root;
    QString m_folder;
};

TEST_F(LookupToolTest, TakesTheFolderAsTypedAndGoesOnAfterADamagedEntry) {
    const std::string alpha =
        "<!-- word: a -->\n<h3 class=\"sdct_headwords\">a</h3><div class=\"sdct_g\"><div><b>alpha</b></div><div>line</div></div>\n";
    for (const auto& [name, folder, cwd] : {std::tuple{"trailing slash", m_folder + u'/', QString()},
                                            std::tuple{"dot", QStringLiteral("."), m_folder}}) {
        SCOPED_TRACE(name);
        const ToolRun run = Lookup({folder, QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("none")}, cwd);
        // One damaged entry makes the exit code 1, although "a" is still printed after it.
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out.rfind("<!-- word: b -->\n<!-- error: ", 0), 0u) << run.out;
        // An unknown word prints its heading comment and nothing more. Finding it right after the
        // article for "a" also proves the order of the output.
        EXPECT_NE(run.out.find(alpha + "<!-- word: none -->\n"), std::string::npos) << run.out;
    }
}

TEST_F(LookupToolTest, PrintsPlainText) {
    const ToolRun run = Lookup({QStringLiteral("--text"), m_folder, QStringLiteral("a")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "<!-- word: a -->\na\nalpha\nline\n");
}

TEST_F(LookupToolTest, RefusesWhatIsNoFolder) {
    // An unusable folder gives 1, while a call without arguments gives 2.
    EXPECT_EQ(Lookup({QStringLiteral("/"), QStringLiteral("a")}).exitCode, 1);
    EXPECT_EQ(Lookup({m_folder + QStringLiteral("/missing"), QStringLiteral("a")}).exitCode, 1);
    EXPECT_EQ(Lookup({}).exitCode, 2);
}
}  // namespace
