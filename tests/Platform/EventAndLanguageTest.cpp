/*
 * Exercises an event whose handlers live as long as their subscription tokens, and a language
 * value that normalises a tag and derives its script and display names. The event test takes one
 * object through subscribing, raising and ending tokens, so its later checks build on the earlier
 * ones. The language tests compare fixed inputs with expected text and don't depend on each other.
 */
#include "Platform/Event.h"
#include "Platform/Exceptions.h"
#include "Platform/Language.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace Lexiwand::Platform;

TEST(Event, HandlersRunInOrderAndSubscriptionsEndWithTheirToken) {
    Event<QString> event;
    QStringList calls;
    EXPECT_FALSE(event.HasHandlers());
    auto first = event.Subscribe([&](const QString& name) { calls << QStringLiteral("1:") + name; });
    // Declared ahead of the Subscribe call because the handler captures it by reference and resets
    // it. It holds the token only once Subscribe has returned.
    Event<QString>::Subscription second;
    // A handler may end its own subscription while the event runs.
    second = event.Subscribe([&](const QString& name) {
        calls << QStringLiteral("2:") + name;
        second.Reset();
    });
    event.Raise(QStringLiteral("A"));
    event.Raise(QStringLiteral("B"));
    // The second handler ends itself while A is raised, so B reaches the first one alone.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("1:A"), QStringLiteral("2:A"), QStringLiteral("1:B")}));
    first.Reset();
    EXPECT_FALSE(event.HasHandlers());

    Event<QString>::Subscription outlives;
    {
        Event<QString> shortLived;
        outlives = shortLived.Subscribe([](const QString&) {});
    }
    outlives.Reset();  // the event is gone: nothing to remove, no crash
}

TEST(Language, TagsAreNormalisedAndCarryTheirScript) {
    struct Case {
        const char* input;
        const char* tag;
        const char* script;
    };
    // A script named in the tag wins (sr-Cyrl-RS gives Cyrl); otherwise language and region
    // decide, so zh-CN gives Hans but zh-HK gives Hant.
    const Case cases[] = {
        {"en-US", "en-US", "Latn"},      {"EN-us", "en-US", "Latn"},     {"sr-LATN-RS", "sr-Latn-RS", "Latn"},
        {"sr-CYRL-RS", "sr-Cyrl-RS", "Cyrl"}, {"zh-CN", "zh-CN", "Hans"}, {"zh-HK", "zh-HK", "Hant"},
        {"zh-TW", "zh-TW", "Hant"},      {"la", "la", "Latn"},           {"ru-RU", "ru-RU", "Cyrl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const Language language(QString::fromLatin1(c.input));
        EXPECT_EQ(language.LanguageTag(), QString::fromLatin1(c.tag));
        EXPECT_EQ(language.Script(), QString::fromLatin1(c.script));
    }
    for (const char* bad : {"", "x", "not a tag", "toolongsubtag123"}) {
        EXPECT_FALSE(Language::IsWellFormed(QString::fromLatin1(bad))) << bad;
        EXPECT_THROW(Language(QString::fromLatin1(bad)), ArgumentError) << bad;
    }
}

TEST(Language, NamesInAnyUiLanguage) {
    EXPECT_EQ(Language(QStringLiteral("sr-LATN-RS")).DisplayName(QStringLiteral("en")), QStringLiteral("Serbian (Latin, Serbia)"));
    // The argument picks the language of the answer: de asked for in ru-RU gives the Russian word
    // for German.
    EXPECT_EQ(Language(QStringLiteral("de")).DisplayName(QStringLiteral("ru-RU")), QStringLiteral("немецкий"));
    EXPECT_EQ(Language(QStringLiteral("ja")).DisplayName(QStringLiteral("ja")), QStringLiteral("日本語"));
    EXPECT_FALSE(Language(QStringLiteral("en")).DisplayName().isEmpty()) << "the program's UI language";
}
