/*
 * Shows one dictionary and keeps the view in step with it through a table of property names and
 * refresh functions. The constructor builds the widgets and layouts, then fills the table once;
 * SetDict attaches it to each new dictionary, after which a change of a listed property runs the
 * refreshes that name it. State that depends on more than the dictionary goes through shared
 * methods: UpdateNotices adds the hide flag, UpdateDescription the expanded flag and the label's
 * width. Clicks on links are checked before the opener is called, and delete and reinstall start
 * coroutines that the click handler does not wait for.
 */
#include "Core/Dictionaries/Views/DictionaryInfoControl.h"

#include "Core/Dictionaries/Views/DescriptionLines.h"
#include "Core/Dictionaries/Views/DictionaryDeletePrompt.h"
#include "Core/Dictionaries/Views/LexinookSettingsControl.h"
#include "Core/Dictionaries/Views/TranslatorSettingsControl.h"
#include "Core/Dictionaries/Views/ViewText.h"
#include "Components/ThemeColors.h"
#include "Helpers/DisplayText.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace Lexiwand::Core::Dictionaries::Views {

namespace {

QLabel* PlainLabel(const char* objectName, bool wrap = true) {
    auto* label = new QLabel;
    label->setObjectName(QString::fromLatin1(objectName));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// A button drawn as a link, not a label with an anchor: the click runs a handler of this class, so
// the address goes through OpenLink before anything is opened.
QPushButton* LinkButton(const char* objectName, const QString& text) {
    auto* button = new QPushButton(text);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { color: palette(link); text-align: left; border: none; padding: 0; }"));
    return button;
}

// A row "caption   value" that is shown or hidden as a whole.
QWidget* Row(const char* objectName, const QString& caption, QLabel* value) {
    // The layout makes the row the parent of `value`, so the label is owned by it and hidden with
    // it. Captions take at least 120 pixels, which lines the values up from row to row while the
    // captions are shorter than that.
    auto* row = new QWidget;
    row->setObjectName(QString::fromLatin1(objectName));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(caption);
    label->setMinimumWidth(120);
    label->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(label);
    layout->addWidget(value, 1);
    return row;
}

QLabel* InfoBar(const char* objectName, Components::InfoBarSeverity severity) {
    QLabel* bar = PlainLabel(objectName);
    Components::ThemeColors::StyleInfoBar(bar, severity, QStringLiteral("padding: 6px;"));
    return bar;
}

}  // namespace

// Widgets are made without a parent here; the layouts below give them one, and with it an owner.
// The three detail rows and the settings panels are not in this list: Row makes the first in the
// body, UpdateSettingsPanels the others on demand.
DictionaryInfoControl::DictionaryInfoControl(QWidget* parent)
    : QWidget(parent),
      m_opener([](const QUrl& url) { QDesktopServices::openUrl(url); }),
      m_name(PlainLabel("NameText")),
      m_description(PlainLabel("DescriptionText")),
      m_descriptionToggle(LinkButton("DescriptionToggle", ViewText("DictionaryInfo_DescriptionShowMore"))),
      m_offlineDetails(new QWidget),
      m_wordCount(PlainLabel("WordCountText")),
      m_size(PlainLabel("SizeText")),
      m_format(PlainLabel("FormatText")),
      m_internetNote(PlainLabel("InternetNote")),
      m_licenseSection(new QWidget),
      m_license(PlainLabel("LicenseText")),
      m_attribution(PlainLabel("AttributionText")),
      m_licenseLink(LinkButton("LicenseLink", ViewText("DictionaryInfo_LicenseLink"))),
      m_sourceLink(LinkButton("SourceLink", ViewText("DictionaryInfo_SourceLink"))),
      m_newerAppBar(InfoBar("NewerAppBar", Components::InfoBarSeverity::Warning)),
      m_notices(new QWidget),
      m_errorBar(InfoBar("ErrorBar", Components::InfoBarSeverity::Error)),
      m_busyArea(new QWidget),
      m_progress(new QProgressBar),
      m_downloadText(PlainLabel("DownloadText")),
      m_unarchivingText(PlainLabel("UnarchivingText")),
      m_unarchivingProgressText(PlainLabel("UnarchivingProgressText")),
      m_indexingText(PlainLabel("IndexingText")),
      m_indexingProgressText(PlainLabel("IndexingProgressText")),
      m_deleteButton(new QPushButton(ViewText("DictionaryInfo_Delete"))),
      m_reinstallButton(new QPushButton(ViewText("DictionaryInfo_Reinstall"))),
      m_panelHolder(new QWidget) {
    m_offlineDetails->setObjectName(QStringLiteral("OfflineDetails"));
    m_licenseSection->setObjectName(QStringLiteral("LicenseSection"));
    m_notices->setObjectName(QStringLiteral("NoticesArea"));
    m_busyArea->setObjectName(QStringLiteral("BusyArea"));
    m_progress->setObjectName(QStringLiteral("BusyProgress"));
    m_deleteButton->setObjectName(QStringLiteral("DeleteButton"));
    m_reinstallButton->setObjectName(QStringLiteral("ReinstallButton"));
    m_name->setStyleSheet(QStringLiteral("QLabel { font-size: 16pt; font-weight: 600; }"));
    m_unarchivingText->setText(ViewText("DictionaryInfo_Unarchiving"));
    m_indexingText->setText(ViewText("DictionaryInfo_Indexing"));
    m_internetNote->setText(ViewText("DictionaryInfo_InternetRequired"));
    m_progress->setTextVisible(false);
    m_description->installEventFilter(this);

    auto* details = new QVBoxLayout(m_offlineDetails);
    details->setContentsMargins(0, 0, 0, 0);
    m_wordCountRow = Row("WordCountRow", ViewText("DictionaryInfo_WordCount"), m_wordCount);
    m_sizeRow = Row("SizeRow", ViewText("DictionaryInfo_Size"), m_size);
    m_formatRow = Row("FormatRow", ViewText("DictionaryInfo_Format"), m_format);
    details->addWidget(m_wordCountRow);
    details->addWidget(m_sizeRow);
    details->addWidget(m_formatRow);

    auto* license = new QVBoxLayout(m_licenseSection);
    license->setContentsMargins(0, 0, 0, 0);
    license->addWidget(Row("LicenseRow", ViewText("DictionaryInfo_License"), m_license));
    license->addWidget(Row("AttributionRow", ViewText("DictionaryInfo_Attribution"), m_attribution));
    auto* links = new QHBoxLayout;
    links->addWidget(m_licenseLink);
    links->addWidget(m_sourceLink);
    links->addStretch(1);
    license->addLayout(links);

    auto* busy = new QVBoxLayout(m_busyArea);
    busy->setContentsMargins(0, 0, 0, 0);
    busy->addWidget(m_progress);
    for (QLabel* text : {m_downloadText, m_unarchivingText, m_unarchivingProgressText, m_indexingText, m_indexingProgressText})
        busy->addWidget(text);
    auto* notices = new QVBoxLayout(m_notices);
    notices->setContentsMargins(0, 0, 0, 0);
    notices->addWidget(m_errorBar);
    notices->addWidget(m_busyArea);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_reinstallButton);
    buttons->addWidget(m_deleteButton);
    buttons->addStretch(1);
    new QVBoxLayout(m_panelHolder);
    m_panelHolder->layout()->setContentsMargins(0, 0, 0, 0);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_name);
    layout->addWidget(m_newerAppBar);
    layout->addWidget(m_notices);
    layout->addWidget(m_description);
    layout->addWidget(m_descriptionToggle, 0, Qt::AlignLeft);
    layout->addWidget(m_internetNote);
    layout->addWidget(m_offlineDetails);
    layout->addWidget(m_licenseSection);
    layout->addWidget(m_panelHolder);
    layout->addLayout(buttons);
    layout->addStretch(1);

    connect(m_descriptionToggle, &QPushButton::clicked, this, &DictionaryInfoControl::ToggleDescription);
    // The address is read at the click, not when the handler is connected, so it belongs to the
    // dictionary shown at that moment.
    connect(m_licenseLink, &QPushButton::clicked, this, [this] { if (m_dict) OpenLink(m_dict->LicenseURL()); });
    connect(m_sourceLink, &QPushButton::clicked, this, [this] { if (m_dict) OpenLink(m_dict->SourceURL()); });
    // The prompt gets its own copy of the pointer: if another dictionary is shown while the box is
    // open, the answer still applies to the one that was asked about.
    connect(m_deleteButton, &QPushButton::clicked, this, [this] {
        if (m_dict) Platform::FireAndForget(DictionaryDeletePrompt::ConfirmAndRemoveAsync(m_dict, this),
                                            QStringLiteral("DictionaryInfo.Delete"));
    });
    connect(m_reinstallButton, &QPushButton::clicked, this, [this] {
        if (m_dict) Platform::FireAndForget(m_dict->Reinstall(), QStringLiteral("DictionaryInfo.Reinstall"));
    });
    // The rows must exist by now, as the refreshes show and hide them. There is no dictionary yet,
    // so UpdateNotices starts with the notices area and the delete button hidden.
    BuildBindings();
    UpdateNotices();
}

DictionaryInfoControl::~DictionaryInfoControl() = default;

// A refresh may be listed under several names and a name under several refreshes: LastError drives
// both the error bar and the reinstall button. The refreshes use m_dict without a null check, so
// they must not run while it is empty.
void DictionaryInfoControl::BuildBindings() {
    // Each refresh reads m_dict, which is set before the table is attached to it.
    auto& b = m_bindings;
    b.Add({"Name"}, [this] { m_name->setText(m_dict->Name()); });
    b.Add({"Description"}, [this] { UpdateDescription(); });
    b.Add({"WordCount", "WordCountText"}, [this] {
        m_wordCount->setText(m_dict->WordCountText());
        m_wordCountRow->setVisible(m_dict->WordCount() != 0);
    });
    b.Add({"TotalSizeMB"}, [this] {
        m_size->setText(Helpers::MbToString(m_dict->TotalSizeMB()));
        m_sizeRow->setVisible(m_dict->TotalSizeMB() != 0);
    });
    b.Add({"Format"}, [this] {
        m_format->setText(m_dict->Format());
        m_formatRow->setVisible(Helpers::IsShownText(m_dict->Format()));
    });
    // One refresh serves all five properties. The section's own flag wins over those of its
    // children: a link set visible inside a hidden section stays off the screen.
    b.Add({"HasLicenseInfo", "License", "Attribution", "LicenseURL", "SourceURL"}, [this] {
        m_licenseSection->setVisible(m_dict->HasLicenseInfo());
        m_license->setText(m_dict->License());
        m_attribution->setText(m_dict->Attribution());
        // The parent is the row that Row put around the label; hiding the label alone would leave
        // the caption standing.
        m_attribution->parentWidget()->setVisible(!m_dict->Attribution().isEmpty());
        m_licenseLink->setVisible(Helpers::IsShownText(m_dict->LicenseURL()));
        m_sourceLink->setVisible(Helpers::IsShownText(m_dict->SourceURL()));
    });
    b.Add({"InternetRequired"}, [this] {
        m_offlineDetails->setVisible(!m_dict->InternetRequired());
        m_internetNote->setVisible(m_dict->InternetRequired());
    });
    // This bar sits outside m_notices, so SetHideControls does not affect it.
    b.Add({"RequiresNewerApp", "RequiresNewerAppNotice"}, [this] {
        m_newerAppBar->setText(m_dict->RequiresNewerAppNotice());
        m_newerAppBar->setVisible(m_dict->RequiresNewerApp());
    });
    b.Add({"LastError"}, [this] {
        // No error and an empty error are treated alike. The bar is seen only when its container
        // is visible too, hence the UpdateNotices call at the end.
        const QString error = m_dict->LastError().value_or(QString());
        m_errorBar->setText(error);
        m_errorBar->setVisible(!error.isEmpty());
        UpdateNotices();
    });
    b.Add({"IsNotBusy"}, [this] {
        m_busyArea->setVisible(!m_dict->IsNotBusy());
        UpdateNotices();
    });
    b.Add({"IsBusyIndeterminate", "BusyProgress"}, [this] {
        if (m_dict->IsBusyIndeterminate()) {
            m_progress->setRange(0, 0);
        } else {
            // Limits of 0 and 0 make Qt draw a bar that moves without a value, so the normal range
            // has to be put back before a value can show. The fraction is dropped: 42.9 becomes
            // 42.
            m_progress->setRange(0, 100);
            m_progress->setValue(static_cast<int>(m_dict->BusyProgress()));
        }
    });
    b.Add({"DownloadProgress", "IsDownloading"}, [this] {
        m_downloadText->setText(Helpers::DownloadProgressToString(m_dict->DownloadProgress()));
        m_downloadText->setVisible(m_dict->IsDownloading());
    });
    b.Add({"IsUnarchivingWithoutProgress", "IsUnarchivingWithProgress", "UnarchivingProgressText"}, [this] {
        m_unarchivingText->setVisible(m_dict->IsUnarchivingWithoutProgress());
        m_unarchivingProgressText->setText(m_dict->UnarchivingProgressText());
        m_unarchivingProgressText->setVisible(m_dict->IsUnarchivingWithProgress());
    });
    b.Add({"IsIndexingWithoutProgress", "IsIndexingWithProgress", "IndexingProgressText", "IsIndexing"}, [this] {
        m_indexingText->setVisible(m_dict->IsIndexingWithoutProgress());
        m_indexingProgressText->setText(m_dict->IndexingProgressText());
        m_indexingProgressText->setVisible(m_dict->IsIndexingWithProgress());
        // Indexing only greys the reinstall button; whether it is there at all is decided by the
        // last refresh of this table.
        m_reinstallButton->setEnabled(!m_dict->IsIndexing());
    });
    // The delete button also depends on the hide flag, so it is not set here but together with
    // that flag in UpdateNotices.
    b.Add({"CanDelete"}, [this] { UpdateNotices(); });
    // CanReinstall is plain state: read it again whenever the work state moves.
    b.Add({"CanReinstall", "IsNotBusy", "IsReady", "LastError"},
          [this] { m_reinstallButton->setVisible(m_dict->CanReinstall()); });
}

void DictionaryInfoControl::SetDict(Models::DictionaryPtr dictionary) {
    // Collapsed before the table is attached, so that the description refresh cuts the new text
    // even if the previous one was expanded.
    m_expanded = false;
    m_dict = std::move(dictionary);
    // The table has to let go here, because a later refresh would read through an empty m_dict.
    if (!m_dict) {
        // Without a dictionary the texts stay as they were.
        m_bindings.Detach();
        UpdateSettingsPanels();
        return;
    }
    m_bindings.Attach(m_dict.get());
    UpdateSettingsPanels();
}

void DictionaryInfoControl::SetHideControls(bool value) {
    m_hideControls = value;
    UpdateNotices();
}

// Combines the hide flag with the dictionary's state, and copes with having no dictionary, as in
// the constructor. For example, a dictionary that is not busy but has an error text shows the area
// with the error bar alone, since the busy area inside was hidden by its own refresh; with the
// hide flag set, the whole area goes.
void DictionaryInfoControl::UpdateNotices() {
    const bool busy = m_dict && !m_dict->IsNotBusy();
    const bool failed = m_dict && m_dict->LastError() && !m_dict->LastError()->isEmpty();
    m_notices->setVisible(!m_hideControls && (busy || failed));
    m_deleteButton->setVisible(!m_hideControls && m_dict && m_dict->CanDelete());
}

void DictionaryInfoControl::UpdateSettingsPanels() {
    const bool definition = m_dict && m_dict->IsDefinitionDictionary();
    const bool translation = m_dict && m_dict->IsTranslationDictionary();
    // Panels exist only while their dictionary is shown; a new one binds afresh.
    if (!definition && m_definitionPanel) {
        delete m_definitionPanel;
        m_definitionPanel = nullptr;
    }
    if (!translation && m_translationPanel) {
        delete m_translationPanel;
        m_translationPanel = nullptr;
    }
    if (definition && !m_definitionPanel) {
        m_definitionPanel = new LexinookSettingsControl(m_dict->SettingsOrDefault());
        m_definitionPanel->setObjectName(QStringLiteral("DefinitionSettingsPanel"));
        m_panelHolder->layout()->addWidget(m_definitionPanel);
    }
    if (translation && !m_translationPanel) {
        m_translationPanel = new TranslatorSettingsControl(m_dict->SettingsOrDefault());
        m_translationPanel->setObjectName(QStringLiteral("TranslationSettingsPanel"));
        m_panelHolder->layout()->addWidget(m_translationPanel);
    }
    m_panelHolder->setVisible(definition || translation);
}

void DictionaryInfoControl::ToggleDescription() {
    m_expanded = !m_expanded;
    UpdateDescription();
}

// Measures for the collapsed state even when expanded, so IsDescriptionTrimmed keeps its meaning.
// With six lines allowed, a text of nine lines is cut and gets the toggle for more; after a click
// it is whole and the toggle offers less. A text of four lines is shown whole, without a toggle.
void DictionaryInfoControl::UpdateDescription() {
    const QString text = m_dict ? m_dict->Description() : m_description->text();
    const int width = m_description->contentsRect().width();
    // The true width is remembered, not the 400 used when there is none yet, so the first real
    // width counts as a change and the text is cut again.
    m_measuredWidth = width;
    const DescriptionLines lines = CutToLines(text, m_description->font(), width > 0 ? width : 400,
                                              kCollapsedDescriptionLines);
    m_trimmed = lines.Trimmed;
    m_description->setText(m_expanded || !lines.Trimmed ? text : lines.Shown);
    m_description->setVisible(!text.isEmpty());
    // The toggle stays after expanding, though nothing is cut any more.
    m_descriptionToggle->setVisible(m_expanded || m_trimmed);
    m_descriptionToggle->setText(ViewText(m_expanded ? "DictionaryInfo_DescriptionShowLess" : "DictionaryInfo_DescriptionShowMore"));
}

// Setting a text can change the label's height and bring another resize; acting only on a new
// width keeps that from going round in circles. The event is passed on, so the label still handles
// it.
bool DictionaryInfoControl::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_description && event->type() == QEvent::Resize && m_dict &&
        m_description->contentsRect().width() != m_measuredWidth)
        UpdateDescription();
    return QWidget::eventFilter(watched, event);
}

// Strict parsing refuses a malformed text instead of repairing it. A bare host name has no scheme,
// counts as relative and gives none; spaces around the text do not matter.
std::optional<QUrl> DictionaryInfoControl::LinkTarget(const QString& address) {
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.scheme().isEmpty()) return std::nullopt;
    return url;
}

bool DictionaryInfoControl::IsOpenable(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

// SetLinkOpener accepts an empty function, and calling that would throw, so the opener is tested
// along with the address.
void DictionaryInfoControl::OpenLink(const QString& address) {
    const auto target = LinkTarget(address);
    // Other schemes (file:, custom handlers) would start local programs with outside input.
    if (target && IsOpenable(*target) && m_opener) m_opener(*target);
}

}  // namespace Lexiwand::Core::Dictionaries::Views
