#pragma once
// The card editor's fields in their order, and the marks each shows for a card view model: whether
// autofill wrote it unreviewed, whether the card lacks it, and whether a running fetch may be
// writing it now (a blank field while its fetch runs; the language only while it is missing).
// UI thread.

#include "Core/SavedWords/ViewModels/CardViewModel.h"

#include <QSize>
#include <QString>

#include <optional>
#include <vector>

namespace Lexiwand::Core::SavedWords::Views {

struct EditCardFieldState {
    bool IsAiFilled = false;
    bool IsMissing = false;
    bool IsLoading = false;
    bool operator==(const EditCardFieldState&) const = default;
};

// One field of the editor.
struct EditCardFieldKind {
    enum class Fetch { Dictionary, Translation, None };

    QString Name;  // the view model's property; the header is "EditCardView_<Name>_Field"
    std::optional<Models::AiFilledField> AiFilled;
    std::optional<Models::RequiredField> Required;
    Fetch FilledBy = Fetch::Dictionary;

    // The seventeen fields from the dictionary form to the transliteration, in order.
    static const std::vector<EditCardFieldKind>& All();
    static const EditCardFieldKind* Find(const QString& name);

    EditCardFieldState StateOf(const ViewModels::CardViewModel& vm) const;
    // The field's current text in the view model (the language's tag for the language field).
    std::optional<QString> ValueOf(const ViewModels::CardViewModel& vm) const;
    // Whether a change of `propertyName` may change the field's value or marks.
    bool DependsOn(const QString& propertyName) const;
};

// The crop dialog in a window of `root` size: as wide as the window less 80 but at most 960, and
// the cropper as high as the window less 300 within 280 … 640.
struct CropDialogSize {
    int DialogWidth = 0;
    int CropperHeight = 0;
    static CropDialogSize For(QSize root);
};

}  // namespace Lexiwand::Core::SavedWords::Views
