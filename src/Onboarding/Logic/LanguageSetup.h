#pragma once
// Turns the languages chosen during onboarding into settings: the native language becomes the
// translation target of the translator and the vendor dictionary, and definitions come either in
// the native language or in the language read on screen. UI thread only.

#include "OCR/Models/OcrLanguage.h"
#include "Platform/Language.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace Lexiwand::Core::Settings {
class SettingsController;
}

namespace Lexiwand::Onboarding::Logic {

class LanguageSetup {
public:
    // The first of the user's preferred languages (the system locale's UI languages), "en-US" when
    // there is none.
    static QString SystemLanguageTag();
    static QString SystemLanguageTag(const QStringList& preferred);
    // The part of a tag before the first "-".
    static QString PrimarySubtag(const QString& tag);
    // True when the system language's primary subtag is the OCR language's short code (any case):
    // a user whose system speaks the language on screen reads definitions in it by default.
    static bool PrefersDefinitionsInLearningLanguage(const OCR::Models::OcrLanguage& ocr, const QString& systemTag);
    // The translator language the native language is seeded with: the one whose tag is the system
    // tag (any case), else the first with the same primary subtag; nothing when none matches.
    static std::optional<Platform::Language> NativeLanguageFor(const QString& systemTag,
                                                               const std::vector<Platform::Language>& translatorLanguages);
    // Stores, in this order: the translate-to and vendor translation languages = native, the
    // definition language (the OCR language's tag with `learning`, else the native one) and
    // whether vendor cards hide translations (= learning). Then starts `warmUp` (the OCR engine's
    // warm-up, which runs on the pool) without waiting for it.
    static void Apply(Core::Settings::SettingsController& settings, const OCR::Models::OcrLanguage& ocr,
                      const Platform::Language& native, bool learning, const std::function<void()>& warmUp = {});
};

}  // namespace Lexiwand::Onboarding::Logic
