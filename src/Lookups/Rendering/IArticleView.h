#pragma once
// The common face of the two article views (native and web) that the article template holds in an
// entry's article slot. UI thread only.

#include "Lookups/Rendering/ArticleAnswer.h"
#include "Platform/Event.h"

class QWidget;

namespace Lexiwand::Lookups::Rendering {

class IArticleEntry;

class IArticleView {
public:
    virtual ~IArticleView() = default;
    // The view's widget; the template puts it into its article slot and owns it from then on.
    virtual QWidget* Widget() = 0;
    // The entry the view draws for (its dictionary, its cross-references); may be null.
    virtual void SetEntry(IArticleEntry* entry) = 0;
    virtual void Show(const ArticleAnswer& answer) = 0;
    // The entry loads again: forget what is shown until the next Show.
    virtual void Clear() = 0;
    // Raised when an answer is shown and sized.
    virtual Platform::Event<>& Ready() = 0;
};

}  // namespace Lexiwand::Lookups::Rendering
