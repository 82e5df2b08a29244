// Whether an installed recognition model reads an OCR language: the language's letters against the
// model's character list, and the files the check finds (or does not) on disk.
#include "OCR/Logic/RecognitionModelCoverage.h"
#include "OCR/Models/OcrLanguageHelper.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Lexiwand;
using OCR::Logic::RecognitionModelCoverage;
using OCR::Models::OcrLanguage;
using OCR::Models::OcrLanguagePtr;

namespace {

// Gives null for a tag that is not in the table. The callers dereference it directly, so they must
// use the table's exact spelling.
OcrLanguagePtr LanguageOf(const char* tag) {
    for (const auto& language : OCR::Models::OcrLanguageHelper::AvailableOcrLanguages())
        if (language->LanguageTag() == QLatin1String(tag)) return language;
    return nullptr;
}

// A character list as the recogniser reads one: one class per character.
std::vector<std::u16string> Keys(const QString& characters) {
    // The list opens with the blank class and closes with a space, so the check has to cope with
    // entries that are not letters.
    std::vector<std::u16string> keys{u"blank"};
    // Goes by UTF-16 unit, so a character beyond the basic plane would be broken into two entries.
    for (const QChar c : characters) keys.push_back(QString(c).toStdU16String());
    keys.push_back(u" ");
    return keys;
}

// The order matters: tests cut out a-z as the first 26 characters and A-Z as the next 26.
const QString kAscii = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,");

// A failed ASSERT leaves only this helper, not the test that called it. The file is flushed and
// closed when it goes out of scope, so its contents are on disk before the next check.
void Write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
    file.write(bytes);
}

}  // namespace

TEST(RecognitionModelCoverage, LettersMissingFromACharacterList) {
    const QString simplified = RecognitionModelCoverage::LettersOf(*LanguageOf("zh-CN"));
    const QString russian = RecognitionModelCoverage::LettersOf(*LanguageOf("ru-RU"));
    // Missing letters are compared as a string, so their order counts. They follow the language's
    // alphabet and not the list: the German row with "ßüöä" still finds all four. For "id" on a-z
    // alone, exactly the 26 capitals are missing. Where the expected value is LettersOf itself,
    // the list has none of the language's letters.
    struct Case {
        const char* name;
        const char* tag;
        QString keys;
        QString missing;
    } cases[] = {
        {"English on a plain Latin list", "en-US", kAscii, ""},
        {"German lacks its umlauts and ß there", "de-DE", kAscii + QStringLiteral("é"), QStringLiteral("äöüß")},
        {"German on a list that has them", "de-DE", kAscii + QStringLiteral("ßüöä"), ""},
        {"A Latin language needs A-Z too", "id", kAscii.mid(0, 26), kAscii.mid(26, 26)},
        {"Japanese on Chinese characters has no kana", "ja-JP", simplified + kAscii,
         RecognitionModelCoverage::LettersOf(*LanguageOf("ja-JP"))},
        {"Traditional Chinese needs its own forms", "zh-HK", simplified, RecognitionModelCoverage::LettersOf(*LanguageOf("zh-HK"))},
        {"Serbian in Cyrillic on a Russian list", "sr-CYRL-RS", russian, QStringLiteral("ђјљњћџ")},
        {"Serbian in Latin reads Latin letters", "sr-LATN-RS", kAscii + QStringLiteral("čćđšž"), ""},
        {"Korean on a Latin list", "ko-KR", kAscii, RecognitionModelCoverage::LettersOf(*LanguageOf("ko-KR"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RecognitionModelCoverage::MissingLetters(*LanguageOf(c.tag), Keys(c.keys)), c.missing);
    }
    // The Korean row expects all of LettersOf to be missing, which would also hold if that were
    // empty; this rules it out.
    EXPECT_FALSE(RecognitionModelCoverage::LettersOf(*LanguageOf("ko-KR")).isEmpty());
    EXPECT_EQ(RecognitionModelCoverage::MissingLetters(OcrLanguage(QStringLiteral("xx"), QStringLiteral("xx")), Keys({})), QString())
        << "a language without an alphabet in the table needs no letters";
    // A language added to the table without an alphabet would seem to be read by any model, so
    // each row must have one.
    for (const OcrLanguagePtr& language : OCR::Models::OcrLanguageHelper::AvailableOcrLanguages())
        EXPECT_FALSE(RecognitionModelCoverage::LettersOf(*language).isEmpty()) << qPrintable(language->LanguageTag());
}

TEST(RecognitionModelCoverage, CheckReadsTheInstalledFiles) {
    QTemporaryDir folder;
    const OcrLanguagePtr german = LanguageOf("de-DE");
    // Check looks for the model under Recognition and the list under Dicts, with the file names
    // the language row gives.
    const QString model = folder.filePath(QStringLiteral("Recognition/") + german->RecognitionModelFile());
    const QString list = folder.filePath(QStringLiteral("Dicts/") + german->CharacterListFile());

    auto coverage = RecognitionModelCoverage::Check(*german, folder.path());
    EXPECT_FALSE(coverage.HasModel) << "nothing installed";
    EXPECT_FALSE(coverage.ReadsLanguage());

    // The model only has to exist: this text is no valid model, yet HasModel becomes true. Whether
    // the language is read depends on the list.
    Write(model, "not looked into");
    Write(list, kAscii.split(QString(), Qt::SkipEmptyParts).join(u'\n').toUtf8());
    coverage = RecognitionModelCoverage::Check(*german, folder.path());
    EXPECT_TRUE(coverage.HasModel);
    EXPECT_EQ(coverage.MissingLetters, QStringLiteral("äöüß"));
    // Having a model is not enough; four missing letters make the answer false.
    EXPECT_FALSE(coverage.ReadsLanguage());

    // A list replaced on disk is read again (a longer file: its size differs from the cached one).
    Write(list, "\xEF\xBB\xBF" + (kAscii + QStringLiteral("äöüß")).split(QString(), Qt::SkipEmptyParts).join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
    // This list begins with a UTF-8 byte order mark and has CRLF line ends and a final line break.
    // Unless the reader strips them, the first entry would not equal "a" and the others would end
    // in a carriage return, so letters would count as missing.
    EXPECT_TRUE(RecognitionModelCoverage::Check(*german, folder.path()).ReadsLanguage());

    // A model link whose target has gone is no model.
    ASSERT_TRUE(QFile::remove(model));
    // The link itself is created without its target, so the check must follow it and not just find
    // the name in the folder.
    ASSERT_TRUE(QFile::link(folder.filePath(QStringLiteral("gone.onnx")), model));
    EXPECT_FALSE(RecognitionModelCoverage::Check(*german, folder.path()).HasModel);
}

// Our own models, placed as setup places them: every language the table gives one is read, with no
// letter missing; the plain A-Z languages keep their own model.
TEST(RecognitionModelCoverage, OurModelsReadEveryLanguageTheTableGivesThem) {
    // The counts are how many table rows name each model file, so moving a language to or from one
    // of these models means changing the number here.
    const struct {
        const char* script;
        int languages;
    } models[] = {{"latin", 23}, {"japanese", 1}};
    for (const auto& m : models) {
        SCOPED_TRACE(m.script);
        QTemporaryDir folder;
        const QString script = QString::fromLatin1(m.script);
        const QString own = Testing::SourcePath(QStringLiteral("models/recognition/") + script + u'/');
        const QString model = script + QStringLiteral("_rec.onnx"), keys = script + QStringLiteral("_keys.txt");
        QDir().mkpath(folder.filePath(QStringLiteral("Recognition")));
        QDir().mkpath(folder.filePath(QStringLiteral("Dicts")));
        // The links carry the file names that the table uses, so Check finds them in the temporary
        // folder without copying the models.
        ASSERT_TRUE(QFile::link(own + model, folder.filePath(QStringLiteral("Recognition/") + model)));
        ASSERT_TRUE(QFile::link(own + keys, folder.filePath(QStringLiteral("Dicts/") + keys)));
        QStringList given;
        for (const OcrLanguagePtr& language : OCR::Models::OcrLanguageHelper::AvailableOcrLanguages()) {
            // Languages given another model are passed over, since that file is not in this
            // folder.
            if (language->RecognitionModelFile() != model) continue;
            given << language->LanguageTag();
            const auto coverage = RecognitionModelCoverage::Check(*language, folder.path());
            EXPECT_TRUE(coverage.ReadsLanguage()) << qPrintable(language->LanguageTag()) << " lacks "
                                                  << qPrintable(coverage.MissingLetters);
        }
        // Without the count, the loop would pass with nothing checked if no row named this model.
        EXPECT_EQ(given.size(), m.languages) << qPrintable(given.join(u' '));
        EXPECT_FALSE(given.contains(QStringLiteral("en-US")));
    }
}
