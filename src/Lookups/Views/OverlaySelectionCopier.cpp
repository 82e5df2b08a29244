/*
 * Finds the text selected in an overlay and puts it on the clipboard. CopySelection starts a
 * detached coroutine that awaits SelectedTextAsync, which collects the first native selection and
 * the article pages in one synchronous walk and then lets the focused widget decide which source
 * goes first. Pages are asked one after another by script, so they are held through guarded
 * pointers and tested again before use. No state is shared between calls, as each builds its own
 * list.
 */
#include "Lookups/Views/OverlaySelectionCopier.h"

#include "Lookups/Rendering/ArticleWebView.h"
#include "Platform/Exceptions.h"
#include "Platform/Tasks.h"
#include "Utils/CrashReporting/CrashReports.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocumentFragment>
#include <QTextEdit>

namespace Lexiwand::Lookups::Views {

using Rendering::ArticleWebView;

namespace {

// Keep these four kinds in step with the branches of NativeSelection: a kind added here alone
// would count as text but yield an empty selection.
bool IsTextWidget(const QWidget* widget) {
    return qobject_cast<const QLabel*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
           qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QLineEdit*>(widget);
}

// The text widget or page that holds the keyboard focus (a scroll area's viewport counts as its
// area, a page's inner widgets as the page); null for anything else.
QWidget* FocusedElement(QWidget* root) {
    for (QWidget* widget = root->window()->focusWidget(); widget; widget = widget->parentWidget()) {
        if (qobject_cast<ArticleWebView*>(widget) || IsTextWidget(widget)) return widget;
        // Tested after the match above, so root itself can still be the result. Stopping at a
        // window keeps the climb from going on into the widgets of its parent window.
        if (widget == root || widget->isWindow()) break;
    }
    return nullptr;
}

Platform::Task<void> CopyAsync(QPointer<QWidget> root) {
    try {
        const std::optional<QString> text = co_await OverlaySelectionCopier::SelectedTextAsync(root);
        if (text && !text->isEmpty()) QGuiApplication::clipboard()->setText(*text, QClipboard::Clipboard);
    } catch (...) {
        Utils::CrashReporting::CrashReports::CaptureException(std::current_exception(), [](Utils::CrashReporting::CrashScope& scope) {
            scope.SetTag(QStringLiteral("Context"), QStringLiteral("OverlaySelectionCopy"));
        });
    }
}

}  // namespace

void OverlaySelectionCopier::CopySelection(QWidget* root) {
    Platform::FireAndForget(CopyAsync(QPointer<QWidget>(root)), QStringLiteral("OverlaySelectionCopy"));
}

QString OverlaySelectionCopier::NativeSelection(const QWidget* widget) {
    if (const auto* label = qobject_cast<const QLabel*>(widget)) return label->selectedText();
    // Goes through the fragment because QTextCursor::selectedText() separates paragraphs with
    // U+2029, while toPlainText() gives ordinary line breaks.
    if (const auto* edit = qobject_cast<const QTextEdit*>(widget)) return edit->textCursor().selection().toPlainText();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return plain->textCursor().selection().toPlainText();
    if (const auto* line = qobject_cast<const QLineEdit*>(widget)) return line->selectedText();
    return {};
}

void OverlaySelectionCopier::CollectSelections(const QWidget* element, WebViews& views,
                                               std::optional<QString>& firstNative) {
    for (QObject* child : element->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        // Child windows are left out here; an open popup gets a walk of its own from
        // SelectedTextAsync.
        if (!widget || widget->isWindow()) continue;
        if (!firstNative && IsTextWidget(widget)) {
            const QString selected = NativeSelection(widget);
            if (!selected.isEmpty()) firstNative = selected;
        }
        if (auto* view = qobject_cast<ArticleWebView*>(widget)) views.emplace_back(view);
        // The walk goes on after a native selection has been found, since the list of pages still
        // has to be completed.
        CollectSelections(widget, views, firstNative);
    }
}

std::pair<bool, QString> OverlaySelectionCopier::ParseAnswer(const QVariant& answer) {
    const QVariantList list = answer.toList();
    // The types are compared exactly because QVariant converts without complaint. [true, "word"]
    // passes, while [1, "word"] throws instead of turning the 1 into true.
    if (answer.typeId() != QMetaType::QVariantList || list.size() != 2 || list[0].typeId() != QMetaType::Bool ||
        list[1].typeId() != QMetaType::QString)
        throw Platform::InvalidData(QStringLiteral("The page's selection came back as %1").arg(answer.typeName()));
    return {list[0].toBool(), list[1].toString()};
}

// Page A without focus has "x" and page B with focus has "y": the result is "y", although A
// answered first. If B has the focus but no selection, the remembered "x" is returned. The list is
// taken by value so that it lives through the waits.
Platform::Task<std::optional<QString>> OverlaySelectionCopier::FindWebViewSelection(WebViews views) {
    std::optional<QString> remembered;
    for (const QPointer<ArticleWebView>& view : views) {
        if (!view || !view->Browser()) continue;
        const QVariant answer = co_await view->RunScriptAsync(QString::fromLatin1(kScript));
        const auto [focused, selection] = ParseAnswer(answer);
        if (selection.isEmpty()) continue;
        if (focused) co_return selection;
        if (!remembered) remembered = selection;
    }
    co_return remembered;
}

Platform::Task<std::optional<QString>> OverlaySelectionCopier::SelectedTextAsync(QPointer<QWidget> root) {
    if (!root) co_return std::nullopt;
    WebViews views;
    std::optional<QString> native;
    CollectSelections(root, views, native);
    // Menus and other popups are windows of their own.
    if (QWidget* popup = QApplication::activePopupWidget()) CollectSelections(popup, views, native);

    // Nothing has been awaited since root was tested, so it is still there. From the page queries
    // on, that would no longer hold.
    QWidget* focused = FocusedElement(root);
    if (focused && IsTextWidget(focused)) {
        const QString selected = NativeSelection(focused);
        if (!selected.isEmpty()) co_return selected;
    }
    if (qobject_cast<ArticleWebView*>(focused)) {
        std::optional<QString> page = co_await FindWebViewSelection(std::move(views));
        // The native selection is the fallback here, used when no page has one; without a focused
        // page the order below is the other way round.
        co_return page ? page : native;
    }
    if (native) co_return native;
    co_return co_await FindWebViewSelection(std::move(views));
}

}  // namespace Lexiwand::Lookups::Views
