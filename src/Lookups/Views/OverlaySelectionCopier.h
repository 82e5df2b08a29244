#pragma once
// Overlay key 1 (Ctrl+C): copies the text the user selected in the overlay's cards to the
// clipboard as plain text. Cards hold selectable native text (labels, text blocks) and article
// pages (ArticleWebView); the text copied is, in this order: the selection of the focused text
// widget; for a focused page, that page's selection; the first native selection met in the widget
// tree (the overlay's, then an open popup's); the selection of a page, the focused one first.
// Nothing selected leaves the clipboard as it was. A failure goes to crash reporting with
// "Context" = "OverlaySelectionCopy" and nowhere else.
//
// UI thread only; pages answer asynchronously, and widgets that go away meanwhile are skipped.

#include "Platform/Task.h"

#include <QPointer>
#include <QString>
#include <QVariant>
#include <optional>
#include <utility>
#include <vector>

class QWidget;

namespace Lexiwand::Lookups::Rendering {
class ArticleWebView;
}

namespace Lexiwand::Lookups::Views {

class OverlaySelectionCopier {
public:
    // Fire and forget: copies what SelectedTextAsync finds.
    static void CopySelection(QWidget* root);
    // The text CopySelection puts on the clipboard, or nothing.
    static Platform::Task<std::optional<QString>> SelectedTextAsync(QPointer<QWidget> root);

    using WebViews = std::vector<QPointer<Rendering::ArticleWebView>>;
    // Walks the element's descendants (not the element) depth first: records the first non-empty
    // native selection and lists the article pages in tree order.
    static void CollectSelections(const QWidget* element, WebViews& views, std::optional<QString>& firstNative);
    // The selection of the focused page, else the first page's with a selection; pages without a
    // browser yet are skipped. Throws InvalidData when a page answers in another shape.
    static Platform::Task<std::optional<QString>> FindWebViewSelection(WebViews views);
    // What a label, text edit or line edit has selected; empty for anything else.
    static QString NativeSelection(const QWidget* widget);
    // The page script's answer: [page has the focus, its selection].
    static std::pair<bool, QString> ParseAnswer(const QVariant& answer);

    static constexpr auto kScript = "[document.hasFocus(), window.getSelection().toString()]";
};

}  // namespace Lexiwand::Lookups::Views
