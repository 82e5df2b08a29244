/*
 * Gives each export test a temporary folder of its own, which holds the settings file and
 * everything named through Path, and builds German sample cards with or without gaps.
 */
#pragma once
// Settings on a private file and card views over a fake cards service, for the export tests.

#include "Core/SavedWords/ViewModels/CardViewModel.h"
#include "Core/SavedWords/ViewModels/GroupInfoList.h"
#include "Core/Settings/SettingsController.h"
#include "FakeCardsService.h"
#include "OCR/Models/OcrLanguageHelper.h"
#include "Platform/SettingsContainer.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace Lexiwand::Core::SavedWords::Testing {

class ExportFixture : public ::testing::Test {
protected:
    using Text = std::optional<QString>;

    // A card that lacks nothing unless `complete` is false.
    ViewModels::CardViewModelPtr View(const QString& word, Text form, Text translation, bool complete = true) {
        auto card = std::make_shared<Models::Card>();
        card->OriginalWord = word;
        card->DictionaryForm = std::move(form);
        card->WordTranslation = std::move(translation);
        card->LanguageTag = QStringLiteral("de");
        card->LongContextHtml = QStringLiteral("Die <u>") + word + QStringLiteral("</u> schläft.");
        // Only an empty form is replaced, so View("Katze", {}, {}) gets the form "Katze" while a
        // form of blanks stays as given. The word translation is never filled in, even for a
        // complete card.
        if (complete) {
            card->Definition = QStringLiteral("a definition");
            card->ContextTranslation = QStringLiteral("a translation");
            if (!card->DictionaryForm || card->DictionaryForm->isEmpty()) card->DictionaryForm = word;
        }
        return std::make_shared<ViewModels::CardViewModel>(card, m_service);
    }
    QString Path(const QString& name) const { return m_dir.filePath(name); }

    // Must stay first: the container takes its file name from this folder and the settings are
    // built on the container. Destruction runs in reverse, so the folder goes last.
    QTemporaryDir m_dir;
    Platform::SettingsContainer m_container{m_dir.filePath(QStringLiteral("settings.json"))};
    Settings::SettingsController m_settings{m_container, OCR::Models::OcrLanguageHelper::GetAllAvailableOcrLanguages()};
    FakeCardsService m_service;
};

}  // namespace Lexiwand::Core::SavedWords::Testing
