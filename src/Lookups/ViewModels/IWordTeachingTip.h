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

    // ---- what the overlay's keys and the gamepad do inside the card (a card without these
    // controls does nothing) ----
    // Moves the gamepad focus through the card's controls and page links (directions as the pad's).
    virtual void MoveCardFocus(int /*direction*/) {}
    // Presses the control the gamepad focus is on; false when the card has no focused target.
    virtual bool InvokeFocusedTarget() { return false; }
    // Goes back in the focused page's history; false when there is none to go back to.
    virtual bool TryGoBack() { return false; }
    virtual void ScrollBy(double /*verticalDelta*/) {}
    // Overlay key 2: the save toggle, when it can run.
    virtual void ToggleSave() {}
    // Overlay key 3: the vendor entry's headword audio, when there is such an entry.
    virtual void PlayHeadwordAudio() {}
};

using WordTeachingTipPtr = std::shared_ptr<IWordTeachingTip>;

}  // namespace Lexiwand::Lookups::ViewModels
