#pragma once
// The visual lookup card: a child of the overlay (the overlay's one window owns stacking and
// focus) that covers it but takes input and paints only where the card, its tail and the word
// marker are. Sizes and places the card from the free space on the monitor, points its tail at
// the word, lets the user drag it by its header (which pins it) and resize it by its grip (the
// size is remembered in the settings), zooms the content with Ctrl and the wheel, and plays a
// short spring on the word marker when shown.
//
// Holds its view model (shared); deleting the widget while the card still fetches is safe: the
// answers land in the view model, which nothing shows any more. UI thread only.

#include "Lookups/Logic/CardLayout.h"
#include "Lookups/Rendering/IArticleResourceSource.h"
#include "Lookups/ViewModels/LookupViewModel.h"
#include "Lookups/Views/BindingTable.h"

#include <QPoint>
#include <QWidget>

class QLabel;
class QScrollArea;
class QToolButton;
class QVariantAnimation;

namespace Lexiwand::Components {
class ZoomBar;
}

namespace Lexiwand::Lookups::Views {

class CardFocusNavigator;
class EntriesItemsControl;

class WordTeachingTip : public QWidget {
    Q_OBJECT
public:
    WordTeachingTip(std::shared_ptr<ViewModels::LookupViewModel> viewModel,
                    std::shared_ptr<const Rendering::IArticleResourceSource> resources, QWidget* overlay);
    ~WordTeachingTip() override;

    const std::shared_ptr<ViewModels::LookupViewModel>& VM() const { return m_vm; }

    // Sizes the content and picks the placement from the monitor, the word and the settings.
    void ApplySmartLayout();
    // Places the card for the current placement and content size (and the drag offset).
    void RefreshTeachingTipLayout();
    void ScrollBy(double verticalDelta);
    static QString SaveWordDescription(const QString& toolTip, int32_t count, bool checked);
    static QString SavedCountText(int32_t count);
    void PlaySpringEnterAnimation();
    // Moves the gamepad focus inside the card; the navigator is made on the first move.
    void MoveCardFocus(int direction);
    // Null before the first gamepad move.
    CardFocusNavigator* FocusNavigator() const { return m_navigator; }
    // The save toggle (checked while the word is saved) and its count of saved cards ("" below 2).
    QToolButton* SaveButton() const { return m_saveButton; }
    QLabel* SavedCountBadge() const { return m_savedCount; }

    Logic::TeachingTipPlacementMode Placement() const { return m_layout.Placement; }
    const Logic::CardLayoutResult& Layout() const { return m_layout; }
    // In this widget's coordinates (the overlay's).
    QRect CardGeometry() const;
    QRect MarkerGeometry() const;
    bool IsTailVisible() const;
    // The tail's tip, where it touches the word.
    QPointF TailPoint() const;
    QScrollArea* RootScroll() const { return m_rootScroll; }
    QWidget* Header() const { return m_header; }
    QWidget* ResizeGrip() const { return m_resizeGrip; }
    Components::ZoomBar* ZoomBarControl() const { return m_zoomBar; }
    EntriesItemsControl* Entries() const { return m_entries; }

signals:
    // The user started to drag the card by its header (it is pinned now): the overlay deactivates
    // the outlines of its words.
    void HeaderDragStarted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void OnHeaderPress(const QPoint& globalPos);
    void OnHeaderMove(const QPoint& globalPos);
    void OnResizeStart(const QPoint& globalPos);
    void OnResizeMove(const QPoint& globalPos);
    void OnResizeEnd();
    void UpdateVisibility();
    void UpdateSaveButton();
    void UpdateMask();
    QRectF MonitorViewRect() const;

    std::shared_ptr<ViewModels::LookupViewModel> m_vm;
    BindingTable m_bindings;
    Logic::CardLayoutResult m_layout;
    QWidget* m_marker;
    QWidget* m_card;
    QWidget* m_header;
    QLabel* m_headword;
    QScrollArea* m_rootScroll;
    EntriesItemsControl* m_entries;
    Components::ZoomBar* m_zoomBar;
    QWidget* m_resizeGrip;
    QToolButton* m_saveButton;
    QLabel* m_savedCount;
    CardFocusNavigator* m_navigator = nullptr;
    QVariantAnimation* m_markerSpring;
    QVariantAnimation* m_markerFade;
    double m_markerScale = 1.0;
    double m_markerOpacity = 1.0;
    double m_scrollRemainder = 0;
    QPointF m_dragOffset;
    QPoint m_dragLast;
    bool m_dragging = false;
    bool m_resizing = false;
    double m_resizeStartWidth = 0;
    double m_resizeStartHeight = 0;
    QPoint m_resizeStartCursor;
};

}  // namespace Lexiwand::Lookups::Views
