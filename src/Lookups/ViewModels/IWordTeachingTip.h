#pragma once
// A lookup card as the overlay sees it: the words it looks up, whether it is open or pinned, its
// widget on the overlay, and its close. The card itself (its entries, templates and placement)
// lives behind this; the overlay only opens, places and closes cards. UI thread only.

#include "OCR/Models/OcrWord.h"
#include "Platform/Task.h"

#include <QPointF>
#include <memory>
#include <vector>

class QWidget;

namespace Lexiwand::Lookups::ViewModels {

class IWordTeachingTip {
public:
    virtual ~IWordTeachingTip() = default;
    // The looked-up word, or each word of a phrase.
    virtual const std::vector<OCR::Models::OcrWord>& Words() const = 0;
    virtual bool IsOpen() const = 0;
    virtual bool IsPinned() const = 0;
    // Shows the card and starts its lookups.
    virtual void Open() = 0;
    // Hides the card (after its closing animation unless immediately) and ends its lookups.
    virtual Platform::Task<void> CloseAsync(bool immediately) = 0;
    // The card's widget, placed by the overlay view on its canvas; null before it has one.
    virtual QWidget* Widget() = 0;
    // Top-left position on the overlay in view units.
    virtual QPointF Position() const = 0;
};

using WordTeachingTipPtr = std::shared_ptr<IWordTeachingTip>;

}  // namespace Lexiwand::Lookups::ViewModels
