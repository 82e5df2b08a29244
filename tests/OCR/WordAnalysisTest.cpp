/*
 * Checks how a word analysis behaves as a value: when it counts as conjugated, what makes two of
 * them equal, and how it prints. Its lists sit behind shared pointers and are compared by
 * identity, so a copy equals its source while the same content built anew does not.
 */
#include "OCR/Models/WordAnalysis.h"

#include <gtest/gtest.h>

using namespace Lexiwand::OCR::Models;

TEST(WordAnalysis, ConjugationEqualityByListIdentityAndText) {
    WordAnalysis plain{QStringLiteral("ja"), QStringLiteral("食べる"), QStringLiteral("たべる"), QStringLiteral("食べる"), QStringLiteral("たべる")};
    EXPECT_FALSE(plain.IsConjugated());
    WordAnalysis past = plain;
    // Surface and grammar change together here, so the test doesn't show which of them makes the
    // word conjugated.
    past.Surface = QStringLiteral("食べた");
    past.Grammar = std::make_shared<const std::vector<GrammarFeature>>(std::vector{GrammarFeature::Past});
    EXPECT_TRUE(past.IsConjugated());

    WordAnalysis copy = past;
    EXPECT_EQ(copy, past) << "a copy shares the lists";
    WordAnalysis rebuilt = past;
    rebuilt.Grammar = std::make_shared<const std::vector<GrammarFeature>>(std::vector{GrammarFeature::Past});
    EXPECT_NE(rebuilt, past) << "separately built lists are different lists";
    EXPECT_EQ(qHash(copy), qHash(past));

    EXPECT_EQ(past.ToString(), QStringLiteral("WordAnalysis { Language = ja, Surface = 食べた, Reading = たべる, DictionaryForm = 食べる, "
                                              "DictionaryFormReading = たべる, LookupCandidates = [], Grammar = [Past], "
                                              "IsLookupWorthy = True, IsConjugated = True }"));
    EXPECT_STREQ(GrammarFeatureName(GrammarFeature::Obligation), "Obligation");
    // A value without a name gives an empty string, not null.
    EXPECT_STREQ(GrammarFeatureName(static_cast<GrammarFeature>(30)), "");
}
