#pragma once
// The real lookup card as the overlay sees it: a WordTeachingTip over its LookupViewModel. The view
// model is shared (the card's fetches hold it, so closing while answers are outstanding is safe);
// the widget is parented to the overlay view and covers it, placing the card itself, and is
// deleted with this object unless the view deleted it first. UI thread only.

#include "Lookups/ViewModels/IWordTeachingTip.h"
#include "Lookups/ViewModels/LookupViewModel.h"
#include "Lookups/ViewModels/OverlayViewModel.h"
#include "Lookups/Views/WordTeachingTip.h"

#include <QPointer>

namespace Lexiwand::Lookups::Windows {

class LookupCard : public ViewModels::IWordTeachingTip {
public:
    LookupCard(const ViewModels::WordTeachingTipRequest& request, Core::Dictionaries::DictionariesDataController& controller,
               Core::Settings::SettingsController& settings,
               std::shared_ptr<const Rendering::IArticleResourceSource> resources, QWidget* overlayView);
    ~LookupCard() override;

    const std::vector<OCR::Models::OcrWord>& Words() const override { return m_vm->Words(); }
    bool IsOpen() const override { return m_vm->TeachingTipOpen(); }
    bool IsPinned() const override { return m_vm->IsPinned(); }
    void Open() override;
    Platform::Task<void> CloseAsync(bool immediately) override;
    QWidget* Widget() override;
    // The card covers the overlay view and places itself inside it.
    QPointF Position() const override { return {}; }
    void MoveCardFocus(int direction) override;
    bool InvokeFocusedTarget() override;
    bool TryGoBack() override;
    void ScrollBy(double verticalDelta) override;
    void ToggleSave() override;
    void PlayHeadwordAudio() override;

    const std::shared_ptr<ViewModels::LookupViewModel>& VM() const { return m_vm; }
    Views::WordTeachingTip* Tip() const { return m_tip; }

private:
    std::shared_ptr<ViewModels::LookupViewModel> m_vm;
    QPointer<Views::WordTeachingTip> m_tip;
};

}  // namespace Lexiwand::Lookups::Windows
