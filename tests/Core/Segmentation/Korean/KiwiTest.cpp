// The Kiwi binding against the fake libkiwi.so: what it passes to each function, what it makes of
// the answers, its failures, unloading, and refusing a library whose digest does not match.

#include "Core/Segmentation/Korean/Kiwi.h"
#include "Core/Segmentation/Korean/KiwiLibraryConfig.h"
#include "Core/Segmentation/Korean/NativeLibraryErrors.h"
#include "KoreanTestSupport.h"

#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Lexiwand;
using namespace Lexiwand::Testing::Korean;
using Core::Segmentation::Korean::EntryPointNotFound;
using Core::Segmentation::Korean::Kiwi;
using Core::Segmentation::Korean::KiwiLibraryConfig;
using Core::Segmentation::Korean::KiwiMorpheme;
using Core::Segmentation::Korean::LibraryLoadError;

namespace {

// The options record as Kiwi must receive it: 0x0081003F, 3.0f at 24, 2.5f at 40, little-endian.
const QString kOptionBytes = QStringLiteral("3f008100") + QString(40, u'0') + QStringLiteral("00004040") + QString(24, u'0') +
                             QStringLiteral("00002040") + QString(8, u'0');

// Every test gets its own temporary folder with a model, a copy of the fake library and a call
// log. The default digest is that of the copy, so Open succeeds unless a test changes the library,
// the model, the script or the digest.
class KiwiTest : public ::testing::Test {
protected:
    void SetUp() override {
        // WriteBytes also creates the model folder. The fake's kiwi_init fails without cong.mdl,
        // so this file must exist before Open.
        WriteBytes(m_model + QStringLiteral("/cong.mdl"), "model");
        // Tests overwrite or delete this copy, so the built library itself is never touched.
        // QFile::copy does not replace an existing file; tests that copy again remove the old one
        // first.
        QFile::copy(FakeLibrary(), m_library);
        m_digest = Sha256OfFile(m_library);
    }
    // The script is read inside kiwi_init, so it must be written before Open. A change made later
    // is seen only by the next opening.
    void SetScript(const QStringList& lines) { WriteBytes(m_model + QStringLiteral("/fake-kiwi.txt"), Script(lines)); }
    std::unique_ptr<Kiwi> Open() { return std::make_unique<Kiwi>(m_library, m_model, m_digest); }
    // What Open throws, or null.
    std::exception_ptr OpenFailure(const QString& digest) {
        try {
            // A successful opening is also undone here: the local binding is destroyed before null
            // is returned, so the library does not stay loaded.
            Kiwi kiwi(m_library, m_model, digest);
            return nullptr;
        } catch (...) {
            return std::current_exception();
        }
    }
    // The log lines expected while one analysis is read: the morpheme count once, then form, tag,
    // position and length of each morpheme in turn. For a count of 1 that is "word_num ok 0",
    // "form ok 0 0", "tag ok 0 0", "position ok 0 0", "length ok 0 0". The first number is the
    // index of the analysis, the second that of the morpheme.
    static QStringList ResultReads(int count) {
        QStringList lines{QStringLiteral("word_num ok 0")};
        for (int i = 0; i < count; ++i) {
            for (const char* call : {"form", "tag", "position", "length"}) lines << QStringLiteral("%1 ok 0 %2").arg(QLatin1String(call)).arg(i);
        }
        return lines;
    }

    // Must stay the first member: the initializers below build their paths from it, and it is
    // destroyed last.
    QTemporaryDir m_dir;
    QString m_model = m_dir.filePath(QStringLiteral("model"));
    QString m_library = m_dir.filePath(QStringLiteral("libkiwi.so"));
    QString m_digest;
    // Sets FAKE_KIWI_LOG when the fixture is built, before any library is loaded, so that even the
    // "loaded" line from the fake's constructor function is caught.
    FakeKiwiLog m_log{m_dir.filePath(QStringLiteral("calls.log"))};
};

// Compares the whole message, not a part of it. Another exception type derived from std::exception
// is reported with its text instead of escaping from the test.
template <typename Error>
void ExpectFailure(const std::exception_ptr& failure, const QString& message) {
    // Leaves this helper on null, since rethrowing a null exception_ptr is undefined.
    ASSERT_NE(failure, nullptr);
    try {
        std::rethrow_exception(failure);
    } catch (const Error& e) {
        EXPECT_EQ(e.Message(), message);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "unexpected failure: " << e.what();
    }
}

}  // namespace

TEST_F(KiwiTest, PassesExactArgumentsAndCopiesTheBestAnalysis) {
    // "~" makes the fake return a null pointer for that form or tag; the expected list holds
    // QString() in its place.
    SetScript({Morpheme(QStringLiteral("학교"), QStringLiteral("NNG"), 0, 2), Morpheme(QStringLiteral("~"), QStringLiteral("JKB"), 2, 1),
               Morpheme(QStringLiteral("가"), QStringLiteral("~"), 4, 1), Morpheme(QStringLiteral("어요"), QStringLiteral("EF"), 5, 2)});
    auto kiwi = Open();
    EXPECT_EQ(kiwi->Version(), QStringLiteral("0.0.0-fake"));
    const QString text = QStringLiteral("학교에 가요");
    const std::vector<KiwiMorpheme> expected{{QStringLiteral("학교"), QStringLiteral("NNG"), 0, 2},
                                             {QString(), QStringLiteral("JKB"), 2, 1},
                                             {QStringLiteral("가"), QString(), 4, 1},
                                             {QStringLiteral("어요"), QStringLiteral("EF"), 5, 2}};
    EXPECT_EQ(kiwi->Analyze(text), expected);

    // "version" appears once and before "init", although Version() is called after the opening:
    // the text is fetched while opening and kept. In "1 15 0" the numbers are threads, options and
    // dialects; the 1 after "analyze ok" is the number of analyses asked for.
    QStringList calls{QStringLiteral("loaded"), QStringLiteral("version"), QStringLiteral("init %1 1 15 0").arg(m_model),
                      QStringLiteral("analyze ok 1 %1 null %2").arg(kOptionBytes, Utf16Hex(text))};
    // The result is closed only after the last morpheme has been read. No "close" or "unloaded"
    // line follows, because the binding is still alive here.
    calls << ResultReads(4) << QStringLiteral("res_close ok");
    EXPECT_EQ(m_log.Lines(), calls);
}

TEST_F(KiwiTest, NoMorphemesGiveAnEmptyList) {
    for (const char* count : {"0", "-1"}) {
        SCOPED_TRACE(count);
        // The script still holds one morpheme, so a binding that ignored the reported count would
        // read it and add lines to the log.
        SetScript({Morpheme(QStringLiteral("학교"), QStringLiteral("NNG"), 0, 2), QStringLiteral("count\t") + QLatin1String(count)});
        // The binding dies at the end of each round. That unloads the fake and resets its static
        // data, so the second round does not inherit the count or morpheme of the first.
        auto kiwi = Open();
        m_log.Clear();
        EXPECT_TRUE(kiwi->Analyze(QString()).empty());
        EXPECT_EQ(m_log.Lines(), (QStringList{QStringLiteral("analyze ok 1 %1 null 0000").arg(kOptionBytes), QStringLiteral("word_num ok 0"),
                                              QStringLiteral("res_close ok")}))
            << "the empty text is a lone U+0000";
    }
}

TEST_F(KiwiTest, AModelTheLibraryRejectsFailsTheOpeningAndUnloadsIt) {
    struct Case {
        const char* name;
        QStringList script;
        bool removeModel;
        QString message;
    };
    // The case that deletes cong.mdl must stay last, because nothing puts the file back.
    const Case cases[] = {
        {"error text", {QStringLiteral("init-fail\tthe model is damaged")}, false, QStringLiteral("Kiwi could not open the model: the model is damaged")},
        {"no error text", {QStringLiteral("init-fail\t~")}, false, QStringLiteral("Kiwi could not open the model: unknown error")},
        {"missing model file", {}, true, QStringLiteral("Kiwi could not open the model: cannot find cong.mdl")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetScript(c.script);
        if (c.removeModel) QFile::remove(m_model + QStringLiteral("/cong.mdl"));
        m_log.Clear();
        ExpectFailure<Platform::InvalidData>(OpenFailure(m_digest), c.message);
        // No "close" line is expected: kiwi_init returned null, so there is no handle to close,
        // yet the library must still be unloaded.
        EXPECT_EQ(m_log.Lines(), (QStringList{QStringLiteral("loaded"), QStringLiteral("version"), QStringLiteral("init %1 1 15 0").arg(m_model),
                                              QStringLiteral("unloaded")}));
    }
}

TEST_F(KiwiTest, AFailedAnalysisLeavesTheBindingOpen) {
    SetScript({QStringLiteral("fail-on\t없는\tno path found"), QStringLiteral("fail-on\t모름\t~"),
               Morpheme(QStringLiteral("책"), QStringLiteral("NNG"), 0, 1)});
    auto kiwi = Open();
    // Returns an empty std::exception_ptr rather than nullptr, because both return statements of
    // the lambda must deduce the same type.
    const auto failure = [&](const QString& text) {
        try {
            kiwi->Analyze(text);
            return std::exception_ptr();
        } catch (...) {
            return std::current_exception();
        }
    };
    ExpectFailure<Platform::InvalidOperation>(failure(QStringLiteral("없는")), QStringLiteral("Kiwi analysis failed: no path found"));
    ExpectFailure<Platform::InvalidOperation>(failure(QStringLiteral("모름")), QStringLiteral("Kiwi analysis failed: unknown error"));
    EXPECT_EQ(kiwi->Analyze(QStringLiteral("책")), (std::vector<KiwiMorpheme>{{QStringLiteral("책"), QStringLiteral("NNG"), 0, 1}}));
    // Three texts were analysed, but the two failures returned null, which leaves one result to
    // close.
    EXPECT_EQ(m_log.Lines().filter(QStringLiteral("res_close")).size(), 1) << "only a result that exists is closed";
}

TEST_F(KiwiTest, DisposeClosesAndUnloadsOnce) {
    auto kiwi = Open();
    m_log.Clear();
    kiwi->Dispose();
    // The order matters: kiwi_close is code inside the library, so it has to run before the
    // unloading.
    EXPECT_EQ(m_log.Lines(), (QStringList{QStringLiteral("close ok"), QStringLiteral("unloaded")}));
    kiwi->Dispose();
    // Runs the destructor after two disposals; the log must still hold only the two lines of the
    // first.
    kiwi.reset();
    EXPECT_EQ(m_log.Lines().size(), 2) << "a second dispose does nothing";

    auto disposed = Open();
    disposed->Dispose();
    EXPECT_THROW(disposed->Analyze(QStringLiteral("책")), Platform::ObjectDisposed);
}

TEST_F(KiwiTest, RefusesALibraryThatFailsTheCheckBeforeLoadingIt) {
    const QString original = m_digest;
    ExpectFailure<LibraryLoadError>(OpenFailure(QString()), KiwiLibraryConfig::MissingMessage());
    ExpectFailure<LibraryLoadError>(OpenFailure(QStringLiteral("abc")),
                                    QStringLiteral("'%1' is not loaded: the expected SHA-256 digest is not 64 hexadecimal digits.").arg(m_library));

    QByteArray tampered = ReadBytes(m_library);
    // Flips one bit in the middle, so the size stays the same and only the digest can reveal the
    // change.
    tampered[tampered.size() / 2] = char(tampered[tampered.size() / 2] ^ 0x01);
    WriteBytes(m_library, tampered);
    ExpectFailure<LibraryLoadError>(OpenFailure(original),
                                    QStringLiteral("'%1' is not loaded: its SHA-256 digest %2 differs from the expected one.")
                                        .arg(m_library, Sha256OfFile(m_library)));
    QFile::remove(m_library);
    EXPECT_THROW(Kiwi(m_library, m_model, original), Platform::FileNotFound);
    // Loading alone would have written "loaded", so an empty log proves that each refusal came
    // first. The check has to precede the successful opening below.
    EXPECT_EQ(m_log.Lines(), QStringList()) << "nothing was loaded";

    QFile::copy(FakeLibrary(), m_library);
    EXPECT_EQ(OpenFailure(original.toUpper()), nullptr) << "the digest may be written in capitals";
}

TEST_F(KiwiTest, AMissingExportUnloadsTheLibrary) {
    QFile::remove(m_library);
    QFile::copy(IncompleteFakeLibrary(), m_library);
    // The digest passed is that of the incomplete library, so the check succeeds and the failure
    // comes from looking up the export.
    ExpectFailure<EntryPointNotFound>(OpenFailure(Sha256OfFile(m_library)),
                                      QStringLiteral("Unable to find an entry point named 'kiwi_res_tag' in '%1'.").arg(m_library));
    // No "version" line: the missing export is noticed before any function of the library is
    // called.
    EXPECT_EQ(m_log.Lines(), (QStringList{QStringLiteral("loaded"), QStringLiteral("unloaded")}));
}

TEST(KiwiLibraryConfigTest, TheEnvironmentWinsOverTheFile) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("kiwi.json"));
    // A null string leaves the variable unset. The environment is built by hand, so the real one
    // of the test process has no influence.
    const auto load = [&](const QString& variable) {
        QProcessEnvironment environment;
        if (!variable.isNull()) environment.insert(QStringLiteral("LEXIWAND_KIWI_SHA256"), variable);
        return KiwiLibraryConfig::Load(file, environment).LibrarySha256;
    };
    EXPECT_EQ(load(QString()), QString()) << "nothing configured";
    // The spaces around the value are trimmed on loading.
    WriteBytes(file, "{\"LibrarySha256\": \" abc \"}");
    EXPECT_EQ(load(QString()), QStringLiteral("abc"));
    EXPECT_EQ(load(QStringLiteral("def")), QStringLiteral("def"));
    EXPECT_EQ(load(QStringLiteral("  ")), QStringLiteral("abc")) << "a blank variable counts as unset";
    // A file that cannot be parsed counts as having no digest; loading it does not throw.
    WriteBytes(file, "not json");
    EXPECT_EQ(load(QString()), QString());
}
