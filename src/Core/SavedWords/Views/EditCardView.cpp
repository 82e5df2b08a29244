/*
 * Builds the card editor's controls once and ties them to whichever card view model is set. Each
 * control adds a binding to m_bindings: a test of property names and a refresh that copies the
 * card's value into the control. OnPropertyChanged runs the matching refreshes with m_refreshing
 * raised, and the controls' change handlers do nothing while it is up, so a value read from the
 * card is not written back as an edit. SetCardVM swaps the card, reconnects its signals and
 * refreshes everything. Cropping runs as a coroutine that may outlast the view.
 */
#include "Core/SavedWords/Views/EditCardView.h"

#include "Components/CroppedImage.h"
#include "Components/DialogHost.h"
#include "Components/HighlightEditBox.h"
#include "Components/ImageCropper.h"
#include "Components/LanguageFlag.h"
#include "Core/SavedWords/Models/GrammarTerms.h"
#include "Core/SavedWords/Views/EditCardFieldState.h"
#include "Platform/AppHandles.h"
#include "Platform/Exceptions.h"
#include "Platform/Tasks.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace Lexiwand::Core::SavedWords::Views {

using ViewModels::CardViewModel;
using Text = std::optional<QString>;

namespace {
QString Localized(const QString& key, const QString& fallback) {
    return Platform::AppHandles::ResourceLoader().GetStringOr(key, fallback);
}

bool IsBlank(const Text& text) { return !text || text->trimmed().isEmpty(); }

// An empty entry, then the localized names of a grammar vocabulary.
QStringList GrammarChoices(const QStringList& keys) {
    // The empty key is kept as it is, without a translation, so the user has an entry that clears
    // the field.
    QStringList names;
    for (const QString& key : keys) names << (key.isEmpty() ? key : Models::GrammarTerms::Translate(key));
    return names;
}

using Getter = Text (CardViewModel::*)() const;
using Setter = void (CardViewModel::*)(const Text&);
// Ties a field's name to the view model's getter and setter, so one piece of code in BuildControl
// serves all plain text fields.
struct TextProperty {
    const char* name;
    Getter get;
    Setter set;
};
// The five table fields absent here, Language, CefrLevel, PartOfSpeech, Gender and
// ContextTranslation, get special controls in BuildControl. "Explanation" is the one row that has
// no EditCardFieldKind.
const TextProperty kTextFields[] = {
    {"DictionaryForm", &CardViewModel::DictionaryForm, &CardViewModel::SetDictionaryForm},
    {"WordTranslation", &CardViewModel::WordTranslation, &CardViewModel::SetWordTranslation},
    {"Definition", &CardViewModel::Definition, &CardViewModel::SetDefinition},
    {"Synonyms", &CardViewModel::Synonyms, &CardViewModel::SetSynonyms},
    {"Article", &CardViewModel::Article, &CardViewModel::SetArticle},
    {"Forms", &CardViewModel::Forms, &CardViewModel::SetForms},
    {"Inflection", &CardViewModel::Inflection, &CardViewModel::SetInflection},
    {"Parts", &CardViewModel::Parts, &CardViewModel::SetParts},
    {"UsageLabels", &CardViewModel::UsageLabels, &CardViewModel::SetUsageLabels},
    {"Ipa", &CardViewModel::Ipa, &CardViewModel::SetIpa},
    {"Reading", &CardViewModel::Reading, &CardViewModel::SetReading},
    {"Transliteration", &CardViewModel::Transliteration, &CardViewModel::SetTransliteration},
    {"Explanation", &CardViewModel::Explanation, &CardViewModel::SetExplanation},
};
// BuildControl uses the result as it comes, so every name that gets past its special cases must
// have a row in kTextFields. The pointer may be captured, since the array is static.
const TextProperty* TextField(const QString& name) {
    for (const TextProperty& p : kTextFields)
        if (name == QLatin1String(p.name)) return &p;
    return nullptr;
}
// The crop dialog over `image` in a window `root`, the cropper starting at `crop`.
std::unique_ptr<QDialog> NewCropDialog(QWidget* root, bool dark, const QImage& image, const std::optional<QRectF>& crop) {
    // The backdrop follows the theme. The mask is the same colour at alpha 179 of 255, about 70
    // percent opaque, so the picture still shows faintly outside the crop.
    const QColor backdrop = dark ? QColor(75, 75, 75) : QColor(168, 168, 168);
    auto dialog = std::make_unique<QDialog>(root);
    dialog->setWindowTitle(Localized(QStringLiteral("EditCardView_CropDialog_Title"), QStringLiteral("Crop")));
    auto* cropper = new Components::ImageCropper(dialog.get());
    cropper->SetMinCroppedPixelLength(24);
    cropper->SetBackground(backdrop);
    QColor mask = backdrop;
    mask.setAlpha(179);
    cropper->SetMask(mask);
    cropper->SetImage(image);
    // The saved region is applied after the image it belongs to. Without one, the cropper keeps
    // its own starting region.
    if (crop) cropper->SetCroppedRegion(*crop);

    auto* buttons = new QDialogButtonBox(dialog.get());
    QPushButton* primary = buttons->addButton(
        Localized(QStringLiteral("EditCardView_CropDialog_PrimaryButtonText"), QStringLiteral("Crop")),
        QDialogButtonBox::AcceptRole);
    buttons->addButton(Localized(QStringLiteral("EditCardView_CropDialog_CloseButtonText"), QStringLiteral("Cancel")),
                       QDialogButtonBox::RejectRole);
    primary->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog.get(), &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog.get(), &QDialog::reject);
    auto* layout = new QVBoxLayout(dialog.get());
    layout->addWidget(cropper);
    layout->addWidget(buttons);

    // A window of 1000 by 700 gives a dialog 920 wide with a cropper 400 high.
    const CropDialogSize size = CropDialogSize::For(root->size());
    dialog->setFixedWidth(size.DialogWidth);
    cropper->setFixedHeight(size.CropperHeight);
    return dialog;
}
}  // namespace

// The language list is held by reference, so it must outlive the view. Controls are created before
// any card exists, which is why the getters below may use m_vm unchecked: the Bind helpers call
// them only when a card is set.
EditCardView::EditCardView(Helpers::ObservableCollectionEx<Models::CardLanguagePtr>& languages, QWidget* parent)
    : QWidget(parent), m_languages(languages) {
    // The host starts without a parent; the scroll area takes ownership of it in setWidget.
    auto* host = new QWidget;
    auto* fields = new QVBoxLayout(host);

    auto* source = new QFormLayout;
    m_originalWord = BindLineEdit(QStringLiteral("OriginalWord"), [this] { return Text(m_vm->OriginalWord()); },
                                  [this](const Text& v) { m_vm->SetOriginalWord(v.value_or(QString())); });
    source->addRow(Localized(QStringLiteral("EditCardView_OriginalWord_Field"), QStringLiteral("Word")), m_originalWord);
    // The context shows the looked-up word highlighted; it is stored inside <u> tags.
    source->addRow(Localized(QStringLiteral("EditCardView_LongContext_Field"), QStringLiteral("Context")),
                   BindHighlightEditBox(QStringLiteral("LongContextHtml"), [this] { return m_vm->LongContextHtml(); },
                                        [this](const QString& text) { m_vm->SetLongContextHtml(text); }));
    source->addRow(Localized(QStringLiteral("EditCardView_ExecutableName_Field"), QStringLiteral("Program")),
                   BindLineEdit(QStringLiteral("ExecutableName"), [this] { return Text(m_vm->ExecutableName()); },
                                [this](const Text& v) { m_vm->SetExecutableName(v.value_or(QString())); }));
    source->addRow(Localized(QStringLiteral("EditCardView_WindowTitle_Field"), QStringLiteral("Window")),
                   BindLineEdit(QStringLiteral("WindowTitle"), [this] { return Text(m_vm->WindowTitle()); },
                                [this](const Text& v) { m_vm->SetWindowTitle(v.value_or(QString())); }));
    fields->addLayout(source);
    fields->addWidget(BuildScreenshot());
    m_wordAudio = new QPushButton(Localized(QStringLiteral("EditCardView_WordAudio_Button"), QStringLiteral("Play word")));
    connect(m_wordAudio, &QPushButton::clicked, this, [this] {
        if (m_vm) m_vm->PlayWordAudioCommand()->Execute();
    });
    fields->addWidget(m_wordAudio, 0, Qt::AlignLeft);

    // This creates m_language, m_generate and the entries of m_fields. FillLanguages and SetCardVM
    // use them, so they must come later.
    BuildFields(host);
    fields->addStretch(1);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setWidget(host);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    // The subscription reports later changes only, so the list is also filled once directly.
    m_languagesSubscription = m_languages.SubscribeCollectionChanged([this](const auto&) { FillLanguages(); });
    FillLanguages();
    // Runs each binding without a card, which empties the controls, and disables the view.
    SetCardVM(nullptr);
}

EditCardView::~EditCardView() {
    // The subscribed callback holds this view's pointer, so it must be removed before the view
    // goes.
    m_languages.Unsubscribe(m_languagesSubscription);
    disconnect(m_vmConnection);
    for (const auto& connection : m_commandConnections) disconnect(connection);
}

void EditCardView::BuildFields(QWidget* host) {
    auto* layout = static_cast<QVBoxLayout*>(host->layout());
    QStringList names;
    for (const EditCardFieldKind& kind : EditCardFieldKind::All()) names << kind.Name;
    // The explanation is not in the kind table. Its field therefore gets no required, missing or
    // autofilled mark, and RefreshCommands sets its loading state.
    names << QStringLiteral("Explanation");
    for (const QString& name : names) {
        auto* field = new EditCardField(host);
        field->SetHeader(Localized(QStringLiteral("EditCardView_%1_Field").arg(name), name));
        // The pointer leads into the static table, so the binding lambdas below can keep it for
        // the life of the view.
        const EditCardFieldKind* kind = EditCardFieldKind::Find(name);
        field->SetIsRequired(kind && kind->Required);
        field->SetFieldContent(BuildControl(name));
        m_fields[name] = field;
        layout->addWidget(field);
        if (kind) {
            // The marks have a binding of their own, apart from the one that carries the value. A
            // change of "MissingFields", for example, refreshes the marks of each kind but leaves
            // the texts alone. Without a card the default state clears all three.
            m_bindings.push_back({[kind](const QString& n) { return kind->DependsOn(n); }, [this, kind, field] {
                                      const EditCardFieldState state = m_vm ? kind->StateOf(*m_vm) : EditCardFieldState{};
                                      field->SetIsAiFilled(state.IsAiFilled);
                                      field->SetIsMissing(state.IsMissing);
                                      field->SetIsLoading(state.IsLoading);
                                  }});
        }
    }
}

QWidget* EditCardView::BuildControl(const QString& name) {
    if (name == u"Language") {
        m_language = new QComboBox;
        // The box shows display names, but the tag stored as item data is what goes into the card.
        connect(m_language, &QComboBox::currentIndexChanged, this, [this](int index) {
            // A cleared selection writes nothing.
            if (m_refreshing || !m_vm || index < 0) return;
            m_vm->SetLanguageTag(m_language->itemData(index).toString());
        });
        m_bindings.push_back({[](const QString& n) { return n.isEmpty() || n == u"Language" || n == u"LanguageTag"; },
                              [this] {
                                  // With no card, no language or a tag that is not in the list,
                                  // the index is -1 and the box shows nothing. The card keeps its
                                  // tag, since the handler above is silent during a refresh.
                                  const auto language = m_vm ? m_vm->Language() : nullptr;
                                  m_language->setCurrentIndex(language ? m_language->findData(language->Tag) : -1);
                              }});
        return m_language;
    }
    if (name == u"CefrLevel" || name == u"PartOfSpeech" || name == u"Gender") {
        auto* box = new QComboBox;
        const bool cefr = name == u"CefrLevel";
        // CEFR picks from the levels; the grammar boxes also take free text, stored as typed.
        box->setEditable(!cefr);
        box->addItems(cefr ? QStringList{"", "A1", "A2", "B1", "B2", "C1", "C2"}
                           : GrammarChoices(name == u"Gender" ? Models::GrammarTerms::GenderNames()
                                                              : Models::GrammarTerms::PartOfSpeechNames()));
        const Getter get = cefr ? &CardViewModel::CefrLevel
                                : name == u"Gender" ? &CardViewModel::Gender : &CardViewModel::PartOfSpeech;
        const Setter set = cefr ? &CardViewModel::SetCefrLevel
                                : name == u"Gender" ? &CardViewModel::SetGender : &CardViewModel::SetPartOfSpeech;
        // The visible text itself is stored, whether picked or typed, and picking the empty entry
        // stores an empty string.
        connect(box, &QComboBox::currentTextChanged, this, [this, set](const QString& text) {
            if (!m_refreshing && m_vm) ((*m_vm).*set)(text);
        });
        m_bindings.push_back({[name](const QString& n) { return n.isEmpty() || n == name; }, [this, box, get] {
                                  const QString text = m_vm ? ((*m_vm).*get)().value_or(QString()) : QString();
                                  // Leaving equal text alone keeps the caret where it is while the
                                  // user types in an editable box.
                                  if (box->currentText() == text) return;
                                  const int index = box->findText(text);
                                  // Text that is not in the list is handled by type of box. A
                                  // grammar box shows it as free text, while the CEFR box gets
                                  // index -1 and looks empty although the card keeps its value.
                                  if (index >= 0 || !box->isEditable()) box->setCurrentIndex(index);
                                  else box->setEditText(text);
                              }});
        return box;
    }
    if (name == u"ContextTranslation") {
        // Tagged like the context, so the translation of the word can be highlighted too.
        return BindHighlightEditBox(
            name, [this] { return m_vm->ContextTranslation().value_or(QString()); },
            [this](const QString& text) { m_vm->SetContextTranslation(text); });
    }
    const TextProperty* property = TextField(name);
    QLineEdit* edit = BindLineEdit(name, [this, property] { return ((*m_vm).*(property->get))(); },
                                   [this, property](const Text& v) { ((*m_vm).*(property->set))(v); });
    if (name != u"Explanation") return edit;
    // The row becomes the field's content in place of the bare edit, so setting the field to
    // loading disables both the text and the button.
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edit, 1);
    m_generate = new QPushButton(Localized(QStringLiteral("EditCardView_GenerateExplanation_Button"), QStringLiteral("Explain")));
    connect(m_generate, &QPushButton::clicked, this, [this] {
        if (m_vm) m_vm->GenerateExplanationCommand()->Execute();
    });
    layout->addWidget(m_generate);
    return row;
}

// The crop rectangle and the picture share one binding, because they must always be set together.
QWidget* EditCardView::BuildScreenshot() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    m_screenshot = new Components::CroppedImage;
    m_screenshot->setFixedHeight(120);
    connect(m_screenshot, &Components::CroppedImage::DoubleClicked, this, [this] {
        if (m_vm) m_vm->OpenImage();
    });
    m_bindings.push_back({[](const QString& n) { return n.isEmpty() || n == u"ImgPath" || n == u"ImgCropRect"; },
                          [this] {
                              // There are three cases: an empty path shows no source, an existing
                              // file shows with its crop, and a missing file shows the
                              // placeholder. In the last case the crop is dropped, as it was
                              // measured on the other picture.
                              QString path = m_vm ? m_vm->ImgPath() : QString();
                              std::optional<QRectF> crop = m_vm ? m_vm->ImgCropRect() : std::nullopt;
                              // The picture stays when a file is missing; never another card's.
                              if (!path.isEmpty() && !QFileInfo(path).isFile()) {
                                  path = CardViewModel::PlaceholderImagePath();
                                  crop.reset();
                              }
                              m_screenshot->SetSource(path);
                              m_screenshot->SetSourceRect(crop);
                          }});
    layout->addWidget(m_screenshot, 1);
    m_crop = new QPushButton(Localized(QStringLiteral("EditCardView_Crop_Button"), QStringLiteral("Crop")));
    connect(m_crop, &QPushButton::clicked, this,
            [this] { Platform::FireAndForget(ShowCropDialogAsync(), QStringLiteral("EditCardView.Crop")); });
    layout->addWidget(m_crop, 0, Qt::AlignTop);
    return row;
}

Platform::Task<void> EditCardView::ShowCropDialogAsync() {
    // The local copy fixes the card the dialog is opened for. If the view moves to another card
    // meanwhile, the crop still goes to the right one.
    const ViewModels::CardViewModelPtr vm = m_vm;
    // The pointer belongs to the card's data, so it is read only before the first wait. The path
    // and crop are copied out for use afterwards.
    const Models::Resource* shot = vm ? vm->Card()->Screencrop() : nullptr;
    const QString path = shot ? shot->FullPath() : QString();
    if (path.isEmpty() || !QFileInfo(path).isFile()) co_return;
    const std::optional<QRectF> crop = shot->CropRect;

    // The view can be destroyed while the picture loads, so it is checked through this pointer
    // before window() and palette() are used.
    QPointer<EditCardView> self = this;
    // Reading and decoding happen away from the UI thread. The lambda owns a copy of the path and
    // touches no widget.
    const QImage image = co_await Platform::RunOnPool([path] { return Components::ImageCropper::ReadImage(path); });
    // A file that exists but cannot be read as a picture ends the coroutine with an exception,
    // before a dialog is made.
    if (image.isNull()) throw Platform::InvalidData(QStringLiteral("Not a picture: %1").arg(path));
    if (!self) co_return;

    QWidget* root = window();
    // Lightness runs from 0 to 255, so a window colour in the lower half counts as dark.
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    std::unique_ptr<QDialog> dialog = NewCropDialog(root, dark, image, crop);
    Components::ImageCropper* cropper = dialog->findChild<Components::ImageCropper*>();

    // The window may close while the dialog is open, taking the dialog with it.
    QPointer<QDialog> guard = dialog.release();
    // After the release the parent window owns the dialog, and the guard turns null if the dialog
    // is destroyed with it. The cropper is a child of the dialog, so it may be used only once the
    // guard has been checked.
    const int result = co_await Components::DialogHost::ShowAsync(guard);
    if (!guard) co_return;
    if (result == QDialog::Accepted) vm->SetCrop(cropper->CroppedRegion());
    // The dialog would otherwise stay as a hidden child of the window until that closes, one more
    // for each crop.
    guard->deleteLater();
}

// Binds a line edit both ways. An edit goes to the card through `set`, and a change of `property`,
// or an empty name, brings the value back through `get`. A missing value shows as empty text,
// while a field the user empties is passed on as an empty string, not as no value.
QLineEdit* EditCardView::BindLineEdit(const QString& property, std::function<Text()> get, std::function<void(const Text&)> set) {
    auto* edit = new QLineEdit;
    connect(edit, &QLineEdit::textChanged, this, [this, set](const QString& text) {
        if (!m_refreshing && m_vm) set(text);
    });
    m_bindings.push_back({[property](const QString& n) { return n.isEmpty() || n == property; }, [this, edit, get] {
                              const QString text = m_vm ? get().value_or(QString()) : QString();
                              // When typing makes the card report the change, the text is already
                              // equal and is left alone. Setting it again would move the cursor to
                              // the end in the middle of a word.
                              if (edit->text() != text) edit->setText(text);
                          }});
    return edit;
}

// Works like BindLineEdit, but what it compares and passes on is the tagged text, so a change of
// the highlight alone also reaches the card.
Components::HighlightEditBox* EditCardView::BindHighlightEditBox(const QString& property, std::function<QString()> get,
                                                                std::function<void(const QString&)> set) {
    auto* box = new Components::HighlightEditBox;
    box->setFixedHeight(64);
    connect(box, &Components::HighlightEditBox::TaggedTextChanged, this, [this, set](const QString& text) {
        if (!m_refreshing && m_vm) set(text);
    });
    m_bindings.push_back({[property](const QString& n) { return n.isEmpty() || n == property; }, [this, box, get] {
                              const QString text = m_vm ? get() : QString();
                              if (box->TaggedText() != text) box->SetTaggedText(text);
                          }});
    return box;
}

void EditCardView::FillLanguages() {
    // While the list is rebuilt, clearing it and adding the first item both change the selection.
    // Unless the handler is silenced, that first language would be written into the card.
    const bool refreshing = m_refreshing;
    m_refreshing = true;
    m_language->clear();
    for (const Models::CardLanguagePtr& language : m_languages)
        m_language->addItem(QIcon(Components::LanguageTagToFlag(language->Tag)), language->DisplayName, language->Tag);
    m_refreshing = refreshing;
    // Rebuilding loses the selection, so the language binding is run to select the card's own
    // language again.
    OnPropertyChanged(QStringLiteral("Language"));
}

// The connections to the previous card go first, so its later changes cannot refresh controls that
// now show another. Passing the same card again is allowed and refreshes everything.
void EditCardView::SetCardVM(ViewModels::CardViewModelPtr vm) {
    disconnect(m_vmConnection);
    for (const auto& connection : m_commandConnections) disconnect(connection);
    m_commandConnections.clear();
    m_vm = std::move(vm);
    if (m_vm) {
        m_vmConnection = connect(m_vm.get(), &Platform::ObservableObject::PropertyChanged, this,
                                 &EditCardView::OnPropertyChanged);
        for (Platform::AsyncRelayCommand* command : {m_vm->GenerateExplanationCommand(), m_vm->PlayWordAudioCommand()}) {
            m_commandConnections.push_back(connect(command, &Platform::AsyncRelayCommand::IsRunningChanged, this,
                                                   [this] { RefreshCommands(); }));
            m_commandConnections.push_back(connect(command, &Platform::AsyncRelayCommand::CanExecuteChanged, this,
                                                   [this] { RefreshCommands(); }));
        }
    }
    setEnabled(m_vm != nullptr);
    // The empty name matches each binding, so no text or mark of the previous card remains.
    OnPropertyChanged({});
}

void EditCardView::OnPropertyChanged(const QString& name) {
    // The old value is restored, not simply set to false, because a refresh can be started inside
    // another one. The inner call must not let the outer one's remaining updates pass for user
    // edits.
    const bool refreshing = m_refreshing;
    m_refreshing = true;
    for (const Binding& binding : m_bindings)
        if (binding.dependsOn(name)) binding.refresh();
    m_refreshing = refreshing;
    RefreshCommands();
}

// Runs after every property change and on the two commands' signals. The field shows as busy while
// an explanation is being generated. Using at() requires that BuildFields has already added the
// field.
void EditCardView::RefreshCommands() {
    const bool generating = m_vm && m_vm->GenerateExplanationCommand()->IsRunning();
    m_fields.at(QStringLiteral("Explanation"))->SetIsLoading(generating);
    // Any text in the explanation, even the first streamed piece, ends the offer to generate one.
    m_generate->setEnabled(m_vm && IsBlank(m_vm->Explanation()));
    // Playing the word is offered only for a card that is not incomplete.
    m_wordAudio->setEnabled(m_vm && !m_vm->IsIncomplete());
}

// Gives null for a name without a field. It knows the names BuildFields went through, so the
// controls above them, such as "OriginalWord", are not found here.
EditCardField* EditCardView::Field(const QString& name) const {
    const auto it = m_fields.find(name);
    return it == m_fields.end() ? nullptr : it->second;
}

}  // namespace Lexiwand::Core::SavedWords::Views
