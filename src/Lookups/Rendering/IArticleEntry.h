#pragma once
// What the article views and the article template need of a card entry (the card's entry view
// model implements it): the dictionary it belongs to, its current answer and state, and a lookup
// of another word in the same dictionary for cross-references. A UI-thread object; PropertyChanged
// is raised with the names below ("IsLoading", "Data", "ErrorMessage", "IsEmptyData",
// "IsWebViewRuntimeMissing", "LookupTitle").

#include "Lookups/Rendering/ArticleAnswer.h"
#include "Platform/ObservableObject.h"
#include "Platform/Tasks.h"

#include <optional>

namespace Lexiwand::Lookups::Rendering {

class IArticleEntry : public Platform::ObservableObject {
    Q_OBJECT
public:
    using Platform::ObservableObject::ObservableObject;

    virtual QString DictionaryIdentifier() const = 0;
    virtual QString LookupTitle() const = 0;
    virtual bool IsLoading() const = 0;
    // The entry's dictionary found nothing.
    virtual bool IsEmptyData() const = 0;
    virtual QString ErrorMessage() const = 0;
    virtual bool IsWebViewRuntimeMissing() const = 0;
    // The current answer, or nothing before the first one.
    virtual std::optional<ArticleAnswer> Data() const = 0;
    // Asks the entry's dictionary for `word` (the word as its own context, no lookup id, no
    // cancellation); nothing when it has no entry. Does not change Data.
    virtual Platform::Task<std::optional<ArticleAnswer>> LookUpAsync(QString word) = 0;
    // Set by the web article view when it cannot show the answer (none clears the message), and
    // when the web view's runtime is missing.
    virtual void SetErrorMessage(std::optional<QString> message) = 0;
    virtual void SetIsWebViewRuntimeMissing(bool value) = 0;
};

}  // namespace Lexiwand::Lookups::Rendering
