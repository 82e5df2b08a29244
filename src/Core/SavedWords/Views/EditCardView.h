#pragma once
// The card editor: every field of the card in a collapsible frame (see EditCardField), the word,
// its highlighted context and source, the cropped screenshot with its crop dialog, the word-audio
// and explanation buttons. It keeps no card state: every
// control shows its view model's property and writes each change straight back, which queues
// the debounced save. Fields a running fetch may be writing are disabled and show a busy bar.
// UI thread.

#include "Core/SavedWords/ViewModels/CardViewModel.h"
#include "Core/SavedWords/ViewModels/GroupInfoList.h"
#include "Core/SavedWords/Views/EditCardField.h"
#include "Platform/Task.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace Lexiwand::Components {
class CroppedImage;
class HighlightEditBox;
}  // namespace Lexiwand::Components

namespace Lexiwand::Core::SavedWords::Views {

class EditCardView : public QWidget {
    Q_OBJECT
public:
    // `languages`: the cards service's live list of card languages.
    explicit EditCardView(Helpers::ObservableCollectionEx<Models::CardLanguagePtr>& languages, QWidget* parent = nullptr);
    ~EditCardView() override;

    const ViewModels::CardViewModelPtr& CardVM() const { return m_vm; }
    void SetCardVM(ViewModels::CardViewModelPtr vm);

    // The frame of a field by its view model property name ("DictionaryForm", "Language", ...,
    // "Explanation"); null for another name.
    EditCardField* Field(const QString& name) const;
    QPushButton* GenerateExplanationButton() const { return m_generate; }
    QPushButton* WordAudioButton() const { return m_wordAudio; }
    QLineEdit* OriginalWordBox() const { return m_originalWord; }
    Components::CroppedImage* Screenshot() const { return m_screenshot; }
    QPushButton* CropButton() const { return m_crop; }

    // The crop dialog of the card's screenshot (the crop button's action): completes when it has
    // closed; the chosen region becomes the screenshot's crop. Nothing happens without a
    // screenshot file; a file that is no picture throws InvalidData.
    Platform::Task<void> ShowCropDialogAsync();

private:
    struct Binding {
        std::function<bool(const QString&)> dependsOn;
        std::function<void()> refresh;
    };
    void BuildFields(QWidget* host);
    QWidget* BuildControl(const QString& name);
    QWidget* BuildScreenshot();
    Components::HighlightEditBox* BindHighlightEditBox(const QString& property, std::function<QString()> get,
                                                       std::function<void(const QString&)> set);
    QLineEdit* BindLineEdit(const QString& property, std::function<std::optional<QString>()> get,
                            std::function<void(const std::optional<QString>&)> set);
    void FillLanguages();
    void OnPropertyChanged(const QString& name);
    void RefreshCommands();

    Helpers::ObservableCollectionEx<Models::CardLanguagePtr>& m_languages;
    int m_languagesSubscription = 0;
    ViewModels::CardViewModelPtr m_vm;
    QMetaObject::Connection m_vmConnection;
    std::vector<QMetaObject::Connection> m_commandConnections;
    std::map<QString, EditCardField*> m_fields;
    std::vector<Binding> m_bindings;
    QComboBox* m_language = nullptr;
    QLineEdit* m_originalWord = nullptr;
    QPushButton* m_generate = nullptr;
    QPushButton* m_wordAudio = nullptr;
    Components::CroppedImage* m_screenshot = nullptr;
    QPushButton* m_crop = nullptr;
    bool m_refreshing = false;
};

}  // namespace Lexiwand::Core::SavedWords::Views
