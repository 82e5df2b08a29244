#pragma once
// Moves a gamepad focus through an open card: its native controls and the links and buttons inside
// its web article pages, as one vertical list of targets in layout order. A move focuses the next
// target when it is in view, otherwise scrolls the card by 90 pixels (up and down only); Invoke
// activates the focused target; TryGoBack goes back in the focused page's history.
//
// Targets are collected again on every move, so reflowed pages and redrawn articles are current.
// A native target is a widget below the card's scroll content that takes Tab focus, is enabled and
// shown, and is no scroll area (text blocks and lists are walked, not taken). A web view taller than
// 1 pixel contributes one target per focusable page element, found by a page script; the page
// marks the focused element with the class "lexiwand-gp-focus" while the parking control holds the
// keyboard focus.
//
// UI thread only. A move that arrives while one runs (page scripts answer asynchronously) is
// dropped. Script failures and unreadable answers are ignored; a failed move leaves the focus
// where it was. The navigator may be deleted while a move awaits a page: the move then ends.

#include "Platform/Task.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

class QScrollArea;
class QWebEngineView;


namespace Lexiwand::Lookups::Views {

class CardFocusNavigator : public QObject {
    Q_OBJECT
public:
    // The gamepad's direction bits.
    enum Direction : int { Up = 1, Right = 2, Down = 4, Left = 8 };
    static constexpr int kScrollStep = 90;
    // A page lists at most this many elements: a page with a million links would make every move
    // parse megabytes.
    static constexpr int kMaxPageTargets = 2000;

    struct Target {
        QPointer<QWidget> Element;  // the native control or the web view
        double Center = 0;          // vertical centre in the scroll content's coordinates
        int32_t HtmlIndex = -1;     // position in the page's focusable elements; -1 for a native control
        bool operator==(const Target& other) const {
            return Element == other.Element && Center == other.Center && HtmlIndex == other.HtmlIndex;
        }
    };
    // One page element's bounding rectangle: its top and height in the web view.
    using PageRect = std::pair<double, double>;

    // `root` is the card's scroll view; `parking` a control of the card that takes the keyboard
    // focus while the focus is inside a page and is never invoked through the navigator.
    CardFocusNavigator(QScrollArea* root, QWidget* parking, QObject* parent = nullptr);

    Platform::Task<void> Move(int direction);
    Platform::Task<void> Invoke();
    // Goes back when the current target is a web view that can; false otherwise.
    bool TryGoBack();
    // True when `element` lies inside the card's scroll view.
    bool IsWithinCard(const QWidget* element) const;
    void Focus(const Target& target);
    Platform::Task<std::vector<Target>> CollectTargets();
    // Appends the target widgets (native controls and web views) below `element` in layout order.
    void Collect(QWidget* element, std::vector<QWidget*>& list) const;

    QWidget* CurrentElement() const { return m_current; }
    int32_t CurrentHtmlIndex() const { return m_currentHtmlIndex; }
    bool HasCurrentTarget() const { return !m_current.isNull(); }
    bool IsBusy() const { return m_busy; }

    // ---- page scripts ----
    // The page's focusable elements' rectangles; none when the page answers no JSON array. Throws
    // Platform::InvalidData when an element's first two items are not numbers.
    static Platform::Task<std::vector<PageRect>> HtmlListRects(QWebEngineView* view);
    static Platform::Task<void> FocusHtmlIndex(QWebEngineView* view, int32_t index);
    static Platform::Task<void> HtmlBlur(QWebEngineView* view);
    static QString FocusIndexScript(int32_t index);
    static QString ListRectsScript();
    static QString BlurScript();
    static QString ClickScript();
    // The answer of ListRectsScript, read as HtmlListRects reads it.
    static std::vector<PageRect> ParsePageRects(const QVariant& answer);
    // Runs a script in the view's page, in the program's own script world (the page's DOM, none of
    // its script globals); an invalid value when the view is gone or the script fails.
    static Platform::Task<QVariant> RunScript(QWebEngineView* view, QString script);

private:
    Platform::Task<void> MoveCore(int direction);
    std::optional<size_t> FindCurrent(const std::vector<Target>& targets) const;

    QPointer<QScrollArea> m_root;
    QPointer<QWidget> m_parking;
    QPointer<QWidget> m_current;
    int32_t m_currentHtmlIndex = -1;
    bool m_busy = false;
};

}  // namespace Lexiwand::Lookups::Views
