/*
 * Moves a single focus through a scrolling card that mixes native widgets with web pages. Move
 * collects the targets afresh each time, with a page's elements listed in the place of their view,
 * then finds the current one and steps, scrolls or does both. Focus records the result in
 * m_current and m_currentHtmlIndex, which Invoke and TryGoBack act on. Pages are listed, focused
 * and clicked by asynchronous scripts, so widgets and the navigator itself can disappear while a
 * move waits.
 */
#include "Lookups/Views/CardFocusNavigator.h"

#include "Lookups/Rendering/PageScript.h"
#include "Platform/Exceptions.h"
#include "Platform/Tasks.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <algorithm>
#include <coroutine>
#include <memory>

namespace Lexiwand::Lookups::Views {

namespace {

// The page's focusable elements in document order; the same list for listing and focusing, so
// indices agree between the two.
constexpr auto kFocusables = R"(function lexiwandFocusables() {
  var found = document.querySelectorAll('a[href],area[href],button,input,select,textarea,summary,[tabindex],[onclick],[role="button"],[role="link"]');
  var list = [];
  for (var k = 0; k < found.length && list.length < %1; k++) {
    var e = found[k];
    if ((e.tabIndex >= 0 || e.hasAttribute('onclick') || e.hasAttribute('role')) && !e.disabled && e.getClientRects().length > 0)
      list.push(e);
  }
  return list;
}
function lexiwandUnmark() {
  var marked = document.querySelectorAll('.lexiwand-gp-focus');
  for (var k = 0; k < marked.length; k++) {
    marked[k].classList.remove('lexiwand-gp-focus');
    if (marked[k].dataset.gpPos) { marked[k].style.position = ''; delete marked[k].dataset.gpPos; }
  }
}
)";

QString Prelude() { return QString::fromLatin1(kFocusables).arg(CardFocusNavigator::kMaxPageTargets); }

// Scroll areas can take Tab focus in Qt, but here they are containers: they are not targets, yet
// Collect still visits what is inside.
bool IsNativeTarget(const QWidget* widget) {
    return (widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() &&
           !qobject_cast<const QAbstractScrollArea*>(widget);
}

void AppendLayoutWidgets(QLayout* layout, std::vector<QWidget*>& out) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* widget = item->widget())
            out.push_back(widget);
        else if (QLayout* inner = item->layout())
            AppendLayoutWidgets(inner, out);
    }
}

// The child widgets in the order their layout shows them, then any placed by hand.
std::vector<QWidget*> ChildrenInLayoutOrder(QWidget* parent) {
    std::vector<QWidget*> ordered;
    if (QLayout* layout = parent->layout()) AppendLayoutWidgets(layout, ordered);
    // Drops any widget with another parent, which would otherwise be listed under both.
    std::erase_if(ordered, [parent](QWidget* w) { return w->parentWidget() != parent; });
    for (QObject* child : parent->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget && !widget->isWindow() && std::find(ordered.begin(), ordered.end(), widget) == ordered.end())
            ordered.push_back(widget);
    }
    return ordered;
}


}  // namespace

CardFocusNavigator::CardFocusNavigator(QScrollArea* root, QWidget* parking, QObject* parent)
    : QObject(parent), m_root(root), m_parking(parking) {}

// ---- page scripts ----

QString CardFocusNavigator::ListRectsScript() {
    // The script answers a JSON string such as [[10,20],[40,20]]: the top and height of each
    // element, measured from the top of the page's viewport.
    return QStringLiteral("(function() {\n") + Prelude() +
           QStringLiteral("return JSON.stringify(lexiwandFocusables().map(function(e) {"
                          " var r = e.getBoundingClientRect(); return [r.top, r.height]; }));\n})()");
}

// An index outside the list leaves the present mark alone. preventScroll leaves scrolling to
// MoveCore. z-index works only on positioned elements, so a static one is made relative, and gpPos
// records that for lexiwandUnmark to undo. The arg call applies to the last literal alone, so it
// cannot touch the script before it.
QString CardFocusNavigator::FocusIndexScript(int32_t index) {
    return QStringLiteral("(function(i) {\n") + Prelude() + QStringLiteral(R"(
if (!document.getElementById('lexiwand-gamepad-focus')) {
  var style = document.createElement('style');
  style.id = 'lexiwand-gamepad-focus';
  style.textContent = '.lexiwand-gp-focus { outline: 3px solid #4cc2ff !important; outline-offset: 1px !important; box-shadow: 0 0 0 1px rgba(0,0,0,0.55) !important; z-index: 2147483647 !important; }';
  (document.head || document.documentElement).appendChild(style);
}
var list = lexiwandFocusables();
if (i >= 0 && i < list.length) {
  lexiwandUnmark();
  var e = list[i];
  e.focus({preventScroll: true});
  e.classList.add('lexiwand-gp-focus');
  if (getComputedStyle(e).position === 'static') { e.style.position = 'relative'; e.dataset.gpPos = '1'; }
}
}))") + QStringLiteral("(%1)").arg(index);
}

QString CardFocusNavigator::BlurScript() {
    return QStringLiteral("(function() {\n") + Prelude() +
           QStringLiteral("lexiwandUnmark();\nif (document.activeElement && document.activeElement.blur) "
                          "document.activeElement.blur();\n})()");
}

// Goes by the mark, not document.activeElement, because a listed element with only an onclick may
// be unable to take focus.
QString CardFocusNavigator::ClickScript() {
    return QStringLiteral("(function() { var e = document.querySelector('.lexiwand-gp-focus');"
                          " if (e && typeof e.click === 'function') e.click(); })()");
}

// The script is taken by value so that the coroutine owns it however long the page takes.
Platform::Task<QVariant> CardFocusNavigator::RunScript(QWebEngineView* view, QString script) {
    co_return co_await Rendering::RunPageScriptAsync(view ? view->page() : nullptr, std::move(script));
}

// An answer that is not a JSON array gives an empty list, while a malformed item throws: [[10,20]]
// gives one rectangle and [[10]] an exception, which Move catches to end the move.
std::vector<CardFocusNavigator::PageRect> CardFocusNavigator::ParsePageRects(const QVariant& answer) {
    const QJsonDocument json = QJsonDocument::fromJson(answer.toString().toUtf8());
    if (!json.isArray()) return {};
    std::vector<PageRect> rects;
    for (const QJsonValue& item : json.array()) {
        const QJsonArray pair = item.toArray();
        if (pair.size() < 2 || !pair[0].isDouble() || !pair[1].isDouble())
            throw Platform::InvalidData(QStringLiteral("A page element's rectangle is not two numbers"));
        rects.emplace_back(pair[0].toDouble(), pair[1].toDouble());
        // The page supplies the answer, so the cap in the script is applied again here.
        if (rects.size() == size_t(kMaxPageTargets)) break;
    }
    return rects;
}

Platform::Task<std::vector<CardFocusNavigator::PageRect>> CardFocusNavigator::HtmlListRects(QWebEngineView* view) {
    co_return ParsePageRects(co_await RunScript(view, ListRectsScript()));
}

Platform::Task<void> CardFocusNavigator::FocusHtmlIndex(QWebEngineView* view, int32_t index) {
    co_await RunScript(view, FocusIndexScript(index));
}

Platform::Task<void> CardFocusNavigator::HtmlBlur(QWebEngineView* view) { co_await RunScript(view, BlurScript()); }

// ---- targets ----

bool CardFocusNavigator::IsWithinCard(const QWidget* element) const {
    for (const QWidget* w = element; w; w = w->parentWidget())
        if (w == m_root) return true;
    return false;
}

// Walks depth first, so a target comes before the targets inside it. A web view is taken as a
// single element and not entered; one no more than a pixel high is left out.
void CardFocusNavigator::Collect(QWidget* element, std::vector<QWidget*>& list) const {
    for (QWidget* child : ChildrenInLayoutOrder(element)) {
        if (child->isHidden()) continue;  // collapsed, with everything inside it
        if (qobject_cast<QWebEngineView*>(child)) {
            if (child->height() > 1) list.push_back(child);
            continue;
        }
        if (IsNativeTarget(child)) list.push_back(child);
        Collect(child, list);
    }
}

Platform::Task<std::vector<CardFocusNavigator::Target>> CardFocusNavigator::CollectTargets() {
    QWidget* content = m_root ? m_root->widget() : nullptr;
    if (!content) co_return std::vector<Target>{};
    std::vector<QWidget*> elements;
    Collect(content, elements);
    // Positions first: the page scripts below let the UI thread run, and the navigator may go.
    struct Found {
        // A guarded pointer, because a widget can be deleted while an earlier page is answering.
        QPointer<QWidget> element;
        double top;
        double height;
    };
    std::vector<Found> found;
    for (QWidget* element : elements)
        found.push_back({element, double(element->mapTo(content, QPoint(0, 0)).y()), double(element->height())});

    std::vector<Target> targets;
    for (const Found& f : found) {
        if (auto* view = qobject_cast<QWebEngineView*>(f.element.data())) {
            const std::vector<PageRect> rects = co_await HtmlListRects(view);
            // Centres are in content coordinates: a view at 200 with an element at top 30 and
            // height 20 gives 30 + 200 + 10 = 240.
            for (size_t i = 0; i < rects.size(); ++i)
                targets.push_back({f.element, rects[i].first + f.top + rects[i].second * 0.5, int32_t(i)});
        } else if (f.element) {
            targets.push_back({f.element, f.top + f.height * 0.5, -1});
        }
    }
    co_return targets;
}

// A page's elements share one widget, so they are told apart by the index as well. When the
// remembered target is gone, the window's focused widget is tried, which picks up focus moved by
// other means.
std::optional<size_t> CardFocusNavigator::FindCurrent(const std::vector<Target>& targets) const {
    const bool page = qobject_cast<QWebEngineView*>(m_current.data()) != nullptr;
    if (m_current)
        for (size_t i = 0; i < targets.size(); ++i)
            if (targets[i].Element == m_current && (!page || targets[i].HtmlIndex == m_currentHtmlIndex)) return i;
    QWidget* focused = m_root && m_root->window() ? m_root->window()->focusWidget() : nullptr;
    if (focused)
        for (size_t i = 0; i < targets.size(); ++i)
            if (targets[i].Element == focused) return i;
    return std::nullopt;
}

// ---- moving, focusing, invoking ----

Platform::Task<void> CardFocusNavigator::Move(int direction) {
    // A move that arrives during another is dropped, not queued.
    if (m_busy) co_return;
    m_busy = true;
    // The navigator can be destroyed during the wait, and m_busy must not be touched then.
    QPointer<CardFocusNavigator> self(this);
    try {
        co_await MoveCore(direction);
    } catch (const std::exception&) {
        // An unreadable page answer ends the move where the focus was.
    }
    if (self) self->m_busy = false;
}

Platform::Task<void> CardFocusNavigator::MoveCore(int direction) {
    QPointer<CardFocusNavigator> self(this);
    const std::vector<Target> targets = co_await CollectTargets();
    if (!self || !m_root || targets.empty()) co_return;

    QScrollBar* bar = m_root->verticalScrollBar();
    const double offset = bar->value();
    const double viewport = m_root->viewport()->height();
    // A target counts as visible when its centre is: at offset 100 with a viewport of 400, a
    // centre at 240 is in and one at 520 is out.
    const auto visible = [viewport](double position, double top) { return top <= position && position <= top + viewport; };

    const std::optional<size_t> current = FindCurrent(targets);
    // With the current target unknown or scrolled away, the first visible one is taken instead of
    // a step, whatever the direction.
    if (!current || !visible(targets[*current].Center, offset)) {
        for (const Target& target : targets)
            if (visible(target.Center, offset)) {
                Focus(target);
                break;
            }
        co_return;
    }
    std::optional<size_t> next;
    // Targets form one list, so Right and Down both go forward and Up and Left both go back. At
    // either end next stays empty.
    if (direction & (Right | Down)) {
        if (*current + 1 < targets.size()) next = *current + 1;
    } else if (direction & (Up | Left)) {
        if (*current > 0) next = *current - 1;
    } else {
        co_return;
    }
    if (next && visible(targets[*next].Center, offset)) {
        Focus(targets[*next]);
        co_return;
    }
    // Only Up and Down scroll. They do so even with no next target, so the rest of the card can
    // still be read.
    if (!(direction & (Up | Down))) co_return;
    const double step = (direction & Down) ? kScrollStep : -kScrollStep;
    const double scrolled = std::clamp(offset + step, 0.0, std::max(0.0, double(bar->maximum())));
    bar->setValue(int(scrolled));
    // The next target may still be out of sight after one step; focus then stays where it was and
    // a later move carries on.
    if (next && visible(targets[*next].Center, scrolled)) Focus(targets[*next]);
}

void CardFocusNavigator::Focus(const Target& target) {
    if (!target.Element) return;
    auto* view = qobject_cast<QWebEngineView*>(target.Element.data());
    // Within the same page FocusIndexScript removes the old mark itself, so only a page being left
    // needs the blur.
    if (auto* previous = qobject_cast<QWebEngineView*>(m_current.data()); previous && previous != view)
        Platform::FireAndForget(HtmlBlur(previous), QStringLiteral("CardFocusNavigator"));
    if (view) {
        // Takes native focus off the last control, since a page element is now the target.
        if (m_parking) m_parking->setFocus(Qt::OtherFocusReason);
        Platform::FireAndForget(FocusHtmlIndex(view, target.HtmlIndex), QStringLiteral("CardFocusNavigator"));
        m_current = view;
        m_currentHtmlIndex = target.HtmlIndex;
    } else {
        target.Element->setFocus(Qt::OtherFocusReason);
        m_current = target.Element;
        m_currentHtmlIndex = -1;
    }
}

// A page target is clicked by script, whichever widget has native focus. Otherwise only buttons
// are pressed; other focusable controls are left alone.
Platform::Task<void> CardFocusNavigator::Invoke() {
    if (auto* view = qobject_cast<QWebEngineView*>(m_current.data())) {
        co_await RunScript(view, ClickScript());
        co_return;
    }
    // A control the user focused with the mouse since is the one to press.
    QWidget* focused = m_root && m_root->window() ? m_root->window()->focusWidget() : nullptr;
    // The parking widget holds focus on behalf of page elements, so it is never taken as a
    // control.
    if (focused && focused != m_parking && IsWithinCard(focused) && IsNativeTarget(focused)) {
        m_current = focused;
        m_currentHtmlIndex = -1;
    }
    if (auto* button = qobject_cast<QAbstractButton*>(m_current.data()); button && button->isEnabled())
        button->click();  // a toggle toggles
}

// Only the page that holds the current target can go back; false tells the caller that nothing was
// done.
bool CardFocusNavigator::TryGoBack() {
    auto* view = qobject_cast<QWebEngineView*>(m_current.data());
    if (!view || !view->history()->canGoBack()) return false;
    view->history()->back();
    return true;
}

}  // namespace Lexiwand::Lookups::Views
