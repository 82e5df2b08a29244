#pragma once
// Everything about one dictionary: name, description (six lines until the user asks for more),
// entries, size and format, licence and links, the progress of a download, unpacking or indexing,
// the last error, the newer-version notice, delete and reinstall, and the online kinds' settings.
// It follows the dictionary's property changes; a new dictionary collapses the description again.
// HideControls (the catalogue) hides the delete button and the notices area.
//
// Texts from dictionary files and the catalogue are shown as plain text. Links open only http and
// https addresses, through the opener (the desktop's by default); a text that is not an absolute
// address shows its link without a target. UI thread only.

#include "Components/BindingTable.h"
#include "Core/Dictionaries/Models/Dictionary.h"

#include <QUrl>
#include <QWidget>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace Lexiwand::Core::Dictionaries::Views {

class DictionaryInfoControl : public QWidget {
public:
    static constexpr int kCollapsedDescriptionLines = 6;
    using LinkOpener = std::function<void(const QUrl&)>;

    explicit DictionaryInfoControl(QWidget* parent = nullptr);
    ~DictionaryInfoControl() override;

    const Models::DictionaryPtr& Dict() const { return m_dict; }
    void SetDict(Models::DictionaryPtr dictionary);
    bool HideControls() const { return m_hideControls; }
    void SetHideControls(bool value);
    void SetLinkOpener(LinkOpener opener) { m_opener = std::move(opener); }

    bool IsDescriptionExpanded() const { return m_expanded; }
    // Whether the collapsed description hides lines at the current width.
    bool IsDescriptionTrimmed() const { return m_trimmed; }
    void ToggleDescription();

    // The address a link text opens: an absolute address, else none.
    static std::optional<QUrl> LinkTarget(const QString& address);
    // Whether the program hands an address to the desktop: http and https only.
    static bool IsOpenable(const QUrl& url);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildBindings();
    void UpdateDescription();
    void UpdateNotices();
    void UpdateSettingsPanels();
    void OpenLink(const QString& address);

    Models::DictionaryPtr m_dict;
    bool m_hideControls = false;
    bool m_expanded = false;
    bool m_trimmed = false;
    int m_measuredWidth = -1;
    LinkOpener m_opener;
    Components::BindingTable m_bindings;

    QLabel* m_name;
    QLabel* m_description;
    QPushButton* m_descriptionToggle;
    QWidget* m_offlineDetails;
    QWidget* m_wordCountRow;
    QLabel* m_wordCount;
    QWidget* m_sizeRow;
    QLabel* m_size;
    QWidget* m_formatRow;
    QLabel* m_format;
    QLabel* m_internetNote;
    QWidget* m_licenseSection;
    QLabel* m_license;
    QLabel* m_attribution;
    QPushButton* m_licenseLink;
    QPushButton* m_sourceLink;
    QLabel* m_newerAppBar;
    QWidget* m_notices;
    QLabel* m_errorBar;
    QWidget* m_busyArea;
    QProgressBar* m_progress;
    QLabel* m_downloadText;
    QLabel* m_unarchivingText;
    QLabel* m_unarchivingProgressText;
    QLabel* m_indexingText;
    QLabel* m_indexingProgressText;
    QPushButton* m_deleteButton;
    QPushButton* m_reinstallButton;
    QWidget* m_panelHolder;
    QWidget* m_definitionPanel = nullptr;
    QWidget* m_translationPanel = nullptr;
};

}  // namespace Lexiwand::Core::Dictionaries::Views
