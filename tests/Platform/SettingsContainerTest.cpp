/*
 * Tests a settings store that keeps typed values in one JSON file. A restart is imitated by
 * opening another container on the same path, which can know only what was written to the file.
 * Tests that count writes or make them fail put their own file system under the container, and the
 * damaged-file test installs a process-wide crash sink for a while. Tests using the fixture each
 * get a fresh temporary folder.
 */
#include "Platform/CrashReporting.h"
#include "Platform/Exceptions.h"
#include "Platform/SettingsContainer.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cmath>
#include <limits>

using namespace Lexiwand::Platform;

namespace {
// Gives empty bytes if the file cannot be opened, so a missing file shows up in the caller's
// comparison.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates or overwrites the file but not its folder, so callers make the folder first. A failed
// ASSERT leaves this helper, not the calling test.
void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Counts the file replacements (one per written file) and can make them fail.
struct CountingFileSystem : FileSystemWrapper {
    CountingFileSystem() : FileSystemWrapper(FileSystem::Default()) {}
    // The throw comes before both the count and the real replacement, so a failed write is not
    // counted and leaves the target alone. Targets with another ending, such as .corrupt, pass
    // through uncounted.
    void Replace(const QString& from, const QString& to) override {
        if (failWith == 1) throw AccessDenied(QStringLiteral("read-only"));
        if (to.endsWith(QLatin1String(".json"))) ++writes;
        FileSystemWrapper::Replace(from, to);
    }
    int writes = 0;
    // 1 makes Replace throw AccessDenied; other values let it through.
    int failWith = 0;
};

// Keeps reported messages for the test to read and drops exceptions.
struct MessageSink : ICrashSink {
    QStringList messages;
    void CaptureException(const std::exception_ptr&, const QString&, bool) override {}
    void CaptureMessage(const QString& message, ReportLevel) override { messages << message; }
};

class SettingsContainerTest : public ::testing::Test {
protected:
    // Must be declared before path, which is built from it: members are initialised in order of
    // declaration. Its destructor deletes the folder.
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("Settings/ApplicationSettings.json"));
};
}  // namespace

TEST_F(SettingsContainerTest, EveryKindSurvivesARestartWithItsKind) {
    const auto composite = std::make_shared<const CompositeValue>(CompositeValue{
        {QStringLiteral("modifiers"), 1}, {QStringLiteral("key"), 81}, {QStringLiteral("mouseButton"), QStringLiteral("")},
        {QStringLiteral("ratio"), 0.25}, {QStringLiteral("on"), true}});
    {
        SettingsContainer container(path);
        // Opening a container creates no file; the first stored value does.
        EXPECT_FALSE(container.Exists());
        container.SetValue(QStringLiteral("Int"), 580);
        container.SetValue(QStringLiteral("Double"), 580.0);
        // The sum is 0.30000000000000004 rather than 0.3, so the exact comparison after reopening
        // shows that the text form keeps full precision.
        container.SetValue(QStringLiteral("Fraction"), 0.1 + 0.2);
        // JSON has no number for NaN or infinity, so these need another written form and must
        // still come back as doubles.
        container.SetValue(QStringLiteral("NaN"), std::numeric_limits<double>::quiet_NaN());
        container.SetValue(QStringLiteral("Infinite"), -std::numeric_limits<double>::infinity());
        container.SetValue(QStringLiteral("Bool"), false);
        container.SetValue(QStringLiteral("Text"), QStringLiteral("ja-JP 日本語"));
        container.SetValue(QStringLiteral("Empty"), QStringLiteral(""));
        container.SetValue(QStringLiteral("Composite"), composite);
        EXPECT_TRUE(container.Exists());
    }
    SettingsContainer reopened(path);
    EXPECT_EQ(ValueAs<int32_t>(reopened.TryGetValue(QStringLiteral("Int"))), 580);
    EXPECT_EQ(ValueAs<double>(reopened.TryGetValue(QStringLiteral("Double"))), 580.0) << "an integral double stays a double";
    EXPECT_EQ(ValueAs<double>(reopened.TryGetValue(QStringLiteral("Fraction"))), 0.1 + 0.2);
    // NaN is unequal even to itself, so an equality check would fail here.
    EXPECT_TRUE(std::isnan(*ValueAs<double>(reopened.TryGetValue(QStringLiteral("NaN")))));
    EXPECT_EQ(ValueAs<double>(reopened.TryGetValue(QStringLiteral("Infinite"))), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(ValueAs<bool>(reopened.TryGetValue(QStringLiteral("Bool"))), false);
    EXPECT_EQ(ValueAs<QString>(reopened.TryGetValue(QStringLiteral("Text"))), QStringLiteral("ja-JP 日本語"));
    EXPECT_EQ(ValueAs<QString>(reopened.TryGetValue(QStringLiteral("Empty"))), QStringLiteral(""));
    const auto loaded = ValueAs<CompositePtr>(reopened.TryGetValue(QStringLiteral("Composite")));
    // Two things can be missing: the value itself and the object its pointer refers to. Both are
    // checked before the double dereference below.
    ASSERT_TRUE(loaded && *loaded);
    EXPECT_EQ(**loaded, *composite);
    EXPECT_NE(*loaded, composite) << "a loaded composite is a new object";
    EXPECT_FALSE(reopened.TryGetValue(QStringLiteral("Missing")));

    const QJsonObject values = QJsonDocument::fromJson(ReadAll(path)).object().value(QStringLiteral("values")).toObject();
    // JSON has a single number type, so the kind is stored beside each value; this is what tells
    // the integer 580 from the double 580.0.
    EXPECT_EQ(values.value(QStringLiteral("Int")).toObject().value(QStringLiteral("type")).toString(), QStringLiteral("Int32"));
    EXPECT_EQ(values.value(QStringLiteral("Double")).toObject().value(QStringLiteral("type")).toString(), QStringLiteral("Double"));
}

TEST_F(SettingsContainerTest, EqualValuesAreNotWrittenAndRemoveDeletesTheKey) {
    CountingFileSystem fs;
    SettingsContainer container(path, fs);
    EXPECT_TRUE(container.SetValue(QStringLiteral("Width"), 300.0));
    EXPECT_FALSE(container.SetValue(QStringLiteral("Width"), 300.0));
    EXPECT_TRUE(container.SetValue(QStringLiteral("Width"), 300)) << "another kind is another value";
    const auto composite = std::make_shared<const CompositeValue>(CompositeValue{{QStringLiteral("key"), 81}});
    EXPECT_TRUE(container.SetValue(QStringLiteral("Hotkey"), composite));
    // A different object with equal contents: composites are compared by what they hold, not by
    // address.
    EXPECT_FALSE(container.SetValue(QStringLiteral("Hotkey"),
                                    std::make_shared<const CompositeValue>(CompositeValue{{QStringLiteral("key"), 81}})));
    // Five calls, three writes: the double, the integer that replaced it, and the first composite.
    EXPECT_EQ(fs.writes, 3);

    EXPECT_TRUE(container.Remove(QStringLiteral("Width")));
    EXPECT_FALSE(container.Remove(QStringLiteral("Width")));
    // Storing a null composite removes the key.
    EXPECT_TRUE(container.SetValue(QStringLiteral("Hotkey"), CompositePtr()));
    EXPECT_EQ(container.Keys(), QStringList());
    // Two more writes: the Remove that found Width, and the null composite. The Remove that found
    // nothing wrote nothing.
    EXPECT_EQ(fs.writes, 5);
}

TEST_F(SettingsContainerTest, TwoWritersOfOneFileKeepEachOthersKeys) {
    // Another process holds its own copy: a write must not drop the keys that copy stored.
    SettingsContainer first(path), second(path);
    // Makes second look at the file while A does not exist yet, so its view is out of date when it
    // stores B. Writing that view back unmerged would lose A.
    EXPECT_FALSE(second.TryGetValue(QStringLiteral("A")));
    first.SetValue(QStringLiteral("A"), 1);
    second.SetValue(QStringLiteral("B"), 2);
    first.SetValue(QStringLiteral("C"), 3);
    EXPECT_EQ(SettingsContainer(path).Keys(), (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
}

TEST_F(SettingsContainerTest, ADamagedFileIsMovedAsideAndReported) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Cut off in the middle of a value, so it does not parse as JSON.
    WriteAll(path, "{\"values\": {\"Width\": ");
    auto sink = std::make_shared<MessageSink>();
    // Set before the container is made, so that a report raised while loading is caught as well.
    CrashReporting::SetSink(sink);
    SettingsContainer container(path);
    EXPECT_FALSE(container.TryGetValue(QStringLiteral("Width")));
    // Cleared ahead of the ASSERT below, which on failure would leave the test with the sink still
    // installed.
    CrashReporting::SetSink(nullptr);
    EXPECT_EQ(ReadAll(path + QStringLiteral(".corrupt")), QByteArray("{\"values\": {\"Width\": "));
    ASSERT_EQ(sink->messages.size(), 1);
    EXPECT_TRUE(sink->messages[0].contains(QStringLiteral(".corrupt")));
    // With the damaged file out of the way the container works as an empty one and can store
    // again.
    container.SetValue(QStringLiteral("Width"), 300.0);
    EXPECT_EQ(ValueAs<double>(SettingsContainer(path).TryGetValue(QStringLiteral("Width"))), 300.0);
}

TEST_F(SettingsContainerTest, EntriesOfUnknownKindAreKeptButNotRead) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Future has a kind the container does not read, and Broken claims Int32 but holds a fraction.
    // Both are hidden from Keys yet must survive the rewrite that storing New causes, or data the
    // container cannot read would be lost.
    WriteAll(path, R"({"version": 1, "values": {
        "Future": {"type": "Int64", "value": 12345678901},
        "Broken": {"type": "Int32", "value": 1.5},
        "Fine": {"type": "Boolean", "value": true}}})");
    SettingsContainer container(path);
    EXPECT_EQ(container.Keys(), QStringList{QStringLiteral("Fine")});
    container.SetValue(QStringLiteral("New"), QStringLiteral("x"));
    const QJsonObject values = QJsonDocument::fromJson(ReadAll(path)).object().value(QStringLiteral("values")).toObject();
    EXPECT_EQ(values.value(QStringLiteral("Future")).toObject().value(QStringLiteral("type")).toString(), QStringLiteral("Int64"));
    EXPECT_TRUE(values.contains(QStringLiteral("Broken")));
    // A readable value under the same key takes the place of the kept entry, which must not come
    // back on writing.
    container.SetValue(QStringLiteral("Broken"), 2);
    EXPECT_EQ(ValueAs<int32_t>(SettingsContainer(path).TryGetValue(QStringLiteral("Broken"))), 2);
}

TEST_F(SettingsContainerTest, AFailedWriteThrowsAndKeepsTheStoredValue) {
    CountingFileSystem fs;
    SettingsContainer container(path, fs);
    container.SetValue(QStringLiteral("Port"), 8765);
    fs.failWith = 1;
    EXPECT_THROW(container.SetValue(QStringLiteral("Port"), 1), AccessDenied);
    // The new value counts only once the file has been replaced; otherwise memory would say 1
    // while the file still says 8765.
    EXPECT_EQ(ValueAs<int32_t>(container.TryGetValue(QStringLiteral("Port"))), 8765);
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".tmp")));
}

TEST(SettingsContainerLocal, OneObjectPerNameInTheLocalDataFolder) {
    SettingsContainer& settings = SettingsContainer::Local(QStringLiteral("ApplicationSettings"));
    // The same address: everyone asking for a name shares one container and so sees the same
    // values.
    EXPECT_EQ(&settings, &SettingsContainer::Local(QStringLiteral("ApplicationSettings")));
    EXPECT_TRUE(settings.FilePath().endsWith(QStringLiteral("/Lexiwand/Settings/ApplicationSettings.json")));
    // The name becomes part of a file path, so separators and leading dots are refused; ../escape
    // would otherwise lead out of the Settings folder.
    for (const char* bad : {"", "../escape", "a/b", ".hidden"})
        EXPECT_THROW(SettingsContainer::Local(QString::fromLatin1(bad)), ArgumentError) << bad;
}
