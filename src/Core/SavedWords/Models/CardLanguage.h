#pragma once
// One entry of the cards service's language list.

#include <QString>

#include <memory>

namespace Lexiwand::Core::SavedWords::Models {

struct CardLanguage {
    QString Tag;          // a written language tag
    QString DisplayName;  // LanguageTags::ToDisplayName(Tag)
};

using CardLanguagePtr = std::shared_ptr<const CardLanguage>;

}  // namespace Lexiwand::Core::SavedWords::Models
