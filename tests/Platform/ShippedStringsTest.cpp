// The shipped UI texts: every English text has a Russian and a Chinese one that keeps its
// placeholders and line breaks, so no screen falls back to English and no format loses a value.

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

const char* const kTranslations[] = {"ru", "zh"};

QString StringsDir(const QString& language) {
    return Lexiwand::Testing::SourcePath(QStringLiteral("Assets/Strings/") + language);
}

// A missing or malformed file reads as an empty table after a failure naming it.
QJsonObject ReadTable(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot open " << path.toStdString();
        return {};
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        ADD_FAILURE() << path.toStdString() << ": " << error.errorString().toStdString();
        return {};
    }
    return document.object();
}

// Every format hole ({0}, {12}, {0:N2}, {1,5}), sorted, repeats kept, as one string for readable failures.
std::string Placeholders(const QString& text) {
    static const QRegularExpression hole(QStringLiteral("\\{\\d+(?:[,:][^{}]*)?\\}"));
    QStringList found;
    for (const auto& match : hole.globalMatch(text)) found << match.captured();
    found.sort();
    return found.join(u' ').toStdString();
}

QStringList JsonFiles(const QString& language) {
    return QDir(StringsDir(language)).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
}

TEST(ShippedStrings, EveryEnglishTextIsTranslatedWithItsPlaceholders) {
    const QStringList files = JsonFiles(QStringLiteral("en"));
    ASSERT_FALSE(files.isEmpty()) << StringsDir(QStringLiteral("en")).toStdString();
    for (const QString& name : files) {
        const QJsonObject english = ReadTable(StringsDir(QStringLiteral("en")) + u'/' + name);
        EXPECT_FALSE(english.isEmpty()) << name.toStdString();
        for (const char* language : kTranslations) {
            const QJsonObject texts = ReadTable(StringsDir(QString::fromLatin1(language)) + u'/' + name);
            for (auto it = english.begin(); it != english.end(); ++it) {
                SCOPED_TRACE(testing::Message() << language << "/" << name.toStdString() << " " << it.key().toStdString());
                ASSERT_TRUE(it.value().isString());
                const QString source = it.value().toString();
                const QJsonValue value = texts.value(it.key());
                if (!value.isString()) {
                    ADD_FAILURE() << "missing";
                    continue;
                }
                const QString text = value.toString();
                EXPECT_FALSE(text.trimmed().isEmpty());
                EXPECT_EQ(Placeholders(text), Placeholders(source)) << text.toStdString();
                EXPECT_EQ(text.count(u'\n'), source.count(u'\n')) << text.toStdString();
            }
        }
    }
}

// English is the whole table every lookup falls back to, so a key or file only a translation has
// is a misspelt key or a leftover of a moved one.
TEST(ShippedStrings, TranslationsHoldOnlyEnglishKeys) {
    const QString englishDir = StringsDir(QStringLiteral("en"));
    for (const char* language : kTranslations) {
        for (const QString& name : JsonFiles(QString::fromLatin1(language))) {
            SCOPED_TRACE(testing::Message() << language << "/" << name.toStdString());
            if (!QFile::exists(englishDir + u'/' + name)) {
                ADD_FAILURE() << "no English file";
                continue;
            }
            const QJsonObject english = ReadTable(englishDir + u'/' + name);
            const QJsonObject texts = ReadTable(StringsDir(QString::fromLatin1(language)) + u'/' + name);
            for (const QString& key : texts.keys()) EXPECT_TRUE(english.contains(key)) << key.toStdString();
        }
    }
}

}  // namespace
