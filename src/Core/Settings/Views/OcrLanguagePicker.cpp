/*
 * Lets the user pick a language and stores it only once any pack it needs is installed. A change
 * in the box goes through OnSelectionChanged to ChooseAsync, which writes the setting at once or
 * first waits for GetPackAsync; the download button uses the same GetPackAsync without writing the
 * setting. The stored setting is the truth: the box and the buttons are refreshed from it after
 * each change, failure or cancel. The coroutines hold the picker through a QPointer and check it
 * after each wait, because the page may close meanwhile.
 */
#include "Core/Settings/Views/OcrLanguagePicker.h"

#include "Components/LanguageFlag.h"
#include "Core/Segmentation/AnalyzerModel.h"
#include "Core/Segmentation/IWordAnalyzer.h"
#include "Core/Settings/SettingsController.h"
#include "Core/Settings/Views/DownloadRow.h"
#include "Core/Settings/Views/SettingsDialogs.h"
#include "Core/Settings/Views/SettingsObservable.h"
#include "Platform/CrashReporting.h"
#include "Platform/Exceptions.h"
#include "Platform/StringFormat.h"
#include "Utils/Downloads/LexiwandServerDownload.h"
#include "Utils/TranslateGemma/TranslateGemmaModel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace Lexiwand::Core::Settings::Views {

using OCR::Models::OcrLanguagePtr;

namespace {
// Returned by reference so that SetPackDownloader can replace the one function shared by the
// pickers. While it is empty it tests as false, and GetPackAsync takes its own download path.
OcrLanguagePicker::PackDownloader& SharedPackDownloader() {
    static OcrLanguagePicker::PackDownloader downloader;
    return downloader;
}

Utils::Downloads::ILexiwandServerDownload& ProcessDownloader() {
    static Utils::Downloads::LexiwandServerDownload downloader;
    return downloader;
}

}  // namespace

// A code that Platform::Language cannot handle must not break a dialog, so the bare short code
// stands in for the name.
QString PlainNameOf(const OCR::Models::OcrLanguage& language) {
    try {
        return Platform::Language(language.ShortCode()).DisplayName();
    } catch (...) {
        return language.ShortCode();
    }
}

void OcrLanguagePicker::SetPackDownloader(PackDownloader downloader) { SharedPackDownloader() = std::move(downloader); }

OcrLanguagePicker::OcrLanguagePicker(SettingsController& settings, OCR::Models::OcrLanguageList languages,
                                     AnalyzerLookup analyzerFor, RecognitionCheck readsLanguage, QWidget* parent)
    : QWidget(parent),
      m_settings(settings),
      m_entries(OCR::Models::OcrLanguageChoice::Build(languages)),
      m_analyzerFor(std::move(analyzerFor)),
      m_box(new QComboBox),
      m_download(new QPushButton(SettingsText("Settings_AnalyzerModel_Download", "Download language pack"))),
      m_delete(new QPushButton(SettingsText("Settings_AnalyzerModel_Delete", "Delete language pack"))),
      m_progress(new DownloadRow),
      m_source(new SettingsObservable(settings, this)) {
    m_box->setObjectName(QStringLiteral("LanguagesComboBox"));
    m_download->setObjectName(QStringLiteral("DownloadButton"));
    m_delete->setObjectName(QStringLiteral("DeleteButton"));
    // The cast gives access to single rows so that they can be disabled. Should it yield null,
    // such a row stays clickable and OnSelectionChanged still turns the choice down.
    auto* items = qobject_cast<QStandardItemModel*>(m_box->model());
    for (const auto& entry : m_entries) {
        const QPixmap flag = Components::LanguageTagToFlag(entry.Language->LanguageTag());
        const bool recognised = !readsLanguage || readsLanguage(*entry.Language);
        // Appended for each entry before the branch, so that box row, m_entries and m_recognised
        // share one index.
        m_recognised.append(recognised);
        if (recognised) {
            m_box->addItem(flag.isNull() ? QIcon() : QIcon(flag), entry.DisplayName);
            continue;
        }
        m_box->addItem(flag.isNull() ? QIcon() : QIcon(flag),
                       Platform::Format(SettingsText("Settings_OcrLanguage_NotRecognised", "{0} (not recognised)"), entry.DisplayName));
        const int row = m_box->count() - 1;
        m_box->setItemData(row, SettingsText("Settings_OcrLanguage_NotRecognised_Tip", "No installed recognition model reads this language."),
                           Qt::ToolTipRole);
        if (items) items->item(row)->setEnabled(false);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_box, 1);
    buttons->addWidget(m_download);
    buttons->addWidget(m_delete);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(buttons);
    layout->addWidget(m_progress);

    SyncSelectionFromSettings();
    UpdatePackButtons();
    // Connected after the box is filled and synced: adding the first item already makes it
    // current, which would otherwise look like a choice by the user.
    connect(m_box, &QComboBox::currentIndexChanged, this, &OcrLanguagePicker::OnSelectionChanged);
    connect(m_download, &QPushButton::clicked, this, [this] { Platform::FireAndForget(DownloadAsync(this), QStringLiteral("OcrLanguagePicker.Download")); });
    connect(m_delete, &QPushButton::clicked, this, [this] { Platform::FireAndForget(DeleteAsync(this), QStringLiteral("OcrLanguagePicker.Delete")); });
    // Runs for this picker's own writes as well as for those made elsewhere, so the box and
    // buttons follow either.
    m_bindings.Add({"SelectedOCRLanguage"}, [this] {
        SyncSelectionFromSettings();
        UpdatePackButtons();
    });
    m_bindings.Attach(m_source);
}

// The source is a child object and is destroyed by the QWidget base after this class's members are
// gone. Detaching here keeps a late change from calling into a half-destroyed picker.
OcrLanguagePicker::~OcrLanguagePicker() { m_bindings.Detach(); }

// The whole list is searched for the exact tag before short codes count. With en-US listed before
// en-GB, a stored en-GB still finds its own row; if en-GB is not listed, the second pass settles
// on en-US.
int OcrLanguagePicker::RowFor(const OcrLanguagePtr& language) const {
    if (!language) return -1;
    for (int row = 0; row < m_entries.size(); ++row)
        if (m_entries[row].Language->LanguageTag() == language->LanguageTag()) return row;
    for (int row = 0; row < m_entries.size(); ++row)
        if (m_entries[row].Language->ShortCode() == language->ShortCode()) return row;
    return -1;
}

void OcrLanguagePicker::SyncSelectionFromSettings() {
    const int row = RowFor(m_settings.SelectedOCRLanguage());
    if (row != m_box->currentIndex()) {
        // Blocked so that listeners of the box do not take this for a user's choice. A row of -1
        // clears the selection when the stored language has no entry.
        const QSignalBlocker quiet(m_box);
        m_box->setCurrentIndex(row);
    }
}

// Null covers three cases alike: no language, no lookup function, and a language without an
// analyzer. Callers read it as "no pack needed".
Segmentation::IWordAnalyzer* OcrLanguagePicker::AnalyzerOf(const OcrLanguagePtr& language) const {
    return language && m_analyzerFor ? m_analyzerFor(language->ShortCode()) : nullptr;
}

// At most one button is visible: delete for an installed pack, download for a missing one, and
// neither without an analyzer or while a download runs. Busy is read from the progress row, so
// call this after Begin and End.
void OcrLanguagePicker::UpdatePackButtons() {
    Segmentation::IWordAnalyzer* analyzer = AnalyzerOf(m_settings.SelectedOCRLanguage());
    const bool installed = analyzer && analyzer->Model().IsInstalled();
    const bool busy = m_progress->IsRunning();
    m_delete->setVisible(installed && !busy);
    m_download->setVisible(analyzer && !installed && !busy);
}

void OcrLanguagePicker::OnSelectionChanged(int row) {
    // Also ends the call when the row already matches the stored language, so choosing it again
    // starts nothing.
    if (row < 0 || row >= m_entries.size() || row == RowFor(m_settings.SelectedOCRLanguage())) return;
    if (!IsRecognised(row)) {
        SyncSelectionFromSettings();
        return;
    }
    Platform::FireAndForget(ChooseAsync(this, m_entries[row].Language), QStringLiteral("OcrLanguagePicker.Choose"));
}

// Returns true when the language can be used, including when it needs no pack. A cancel gives
// false silently; another failure is reported, shown to the user, and gives false. The box stays
// disabled meanwhile, so a second choice cannot start a competing download.
Platform::Task<bool> OcrLanguagePicker::GetPackAsync(OcrLanguagePtr language) {
    QPointer<OcrLanguagePicker> self(this);
    Segmentation::IWordAnalyzer* analyzer = AnalyzerOf(language);
    if (!analyzer) co_return true;
    const QString name = PlainNameOf(*language);
    const Platform::CancellationToken token =
        m_progress->Begin(Platform::Format(SettingsText("Settings_AnalyzerModel_Downloading", "Downloading the {0} language pack…"), name));
    m_box->setEnabled(false);
    UpdatePackButtons();
    bool ok = false;
    std::exception_ptr failure;
    try {
        if (const PackDownloader& shared = SharedPackDownloader()) {
            ok = co_await shared(language->LanguageTag(), token);
        } else {
            const auto progress = [self](const Segmentation::DictionaryInstallProgress& report) {
                // Unpacking has no byte count to show, so it passes 0 of 0, which turns the bar to
                // its moving state. The callback may outlive the picker and then does nothing.
                if (self) self->m_progress->SetProgress(report.Unpacking ? 0 : report.BytesReceived, report.Unpacking ? 0 : report.TotalBytes);
            };
            co_await analyzer->Model().DownloadAsync(ProcessDownloader(), progress, token);
            // Success is judged by the installed state afterwards, not by the download having
            // returned.
            ok = analyzer->Model().IsInstalled();
        }
    } catch (const Platform::OperationCanceled&) {
        ok = false;
    } catch (...) {
        // Kept for later because C++ does not allow co_await inside a catch block, and the row
        // should be closed before the message appears.
        failure = std::current_exception();
    }
    // From here the picker may be gone, so members are reached through self only. Destroying the
    // progress row has already cancelled the token.
    if (!self) co_return false;
    // End must come before UpdatePackButtons, which would otherwise still see a running download
    // and hide both buttons.
    self->m_progress->End();
    self->m_box->setEnabled(true);
    self->UpdatePackButtons();
    if (failure) {
        Platform::CrashReporting::CaptureException(failure, QStringLiteral("OcrLanguagePicker.DownloadPack"));
        co_await ShowMessageAsync(self, Platform::Format(SettingsText("Settings_AnalyzerModel_DownloadFailed_Title", "The {0} language pack could not be downloaded"), name),
                                  DownloadFailureText(failure), SettingsText("Settings_Dialog_Close", "Close"));
    }
    co_return ok;
}

// The setting is written last, so the rest of the program does not see a language whose pack is
// still downloading. On failure the box goes back to whatever is stored at that moment.
Platform::Task<void> OcrLanguagePicker::ChooseAsync(QPointer<OcrLanguagePicker> self, OcrLanguagePtr language) {
    Segmentation::IWordAnalyzer* analyzer = self->AnalyzerOf(language);
    if (!analyzer || analyzer->Model().IsInstalled()) {
        self->m_settings.SetSelectedOCRLanguage(language);
        co_return;
    }
    const bool ok = co_await self->GetPackAsync(language);
    if (!self) co_return;
    if (ok) self->m_settings.SetSelectedOCRLanguage(language);
    else self->SyncSelectionFromSettings();
    self->UpdatePackButtons();
}

Platform::Task<void> OcrLanguagePicker::DownloadAsync(QPointer<OcrLanguagePicker> self) {
    const OcrLanguagePtr language = self->m_settings.SelectedOCRLanguage();
    if (!self->AnalyzerOf(language)) co_return;
    // The result is not needed: the language is already the stored one, and the buttons are
    // redrawn from the installed state.
    co_await self->GetPackAsync(language);
    if (self) self->UpdatePackButtons();
}

Platform::Task<void> OcrLanguagePicker::DeleteAsync(QPointer<OcrLanguagePicker> self) {
    const OcrLanguagePtr language = self->m_settings.SelectedOCRLanguage();
    Segmentation::IWordAnalyzer* analyzer = self->AnalyzerOf(language);
    if (!analyzer) co_return;
    const QString title = Platform::Format(SettingsText("Settings_AnalyzerModel_DeleteConfirm_Title", "Delete the {0} language pack?"), PlainNameOf(*language));
    const QString size = Platform::Format(SettingsText("Settings_AnalyzerModel_DeleteConfirm_Body", "This frees {0}. Words of this language are no longer split until the pack is downloaded again."),
                                          Utils::TranslateGemma::TranslateGemmaModel::FormatBytes(analyzer->Model().DiskUsageBytes()));
    // The last argument makes the close button the default, so pressing Enter does not delete the
    // pack.
    const bool confirmed = co_await ConfirmAsync(self, title, size, SettingsText("Settings_AnalyzerModel_DeleteConfirm_Primary", "Delete"),
                                                 SettingsText("AnalyzerDownload_Cancel", "Cancel"), false);
    if (!self || !confirmed) co_return;
    // A large folder must not freeze the window.
    const bool ok = co_await Platform::RunOnPool([analyzer] {
        analyzer->Unload();
        return analyzer->Model().Delete();
    });
    if (!self) co_return;
    if (ok) {
        for (const auto& entry : self->m_entries)
            if (entry.Language->LanguageTag() == QLatin1String("en-US")) self->m_settings.SetSelectedOCRLanguage(entry.Language);
        // en-US missing from a custom list: the setting's own fall-back is en-US.
        self->UpdatePackButtons();
        co_return;
    }
    co_await ShowMessageAsync(self, title, SettingsText("Settings_AnalyzerModel_DeleteFailed", "The language pack could not be deleted. Close programs that may use its files and try again."),
                              SettingsText("AnalyzerDownload_Cancel", "Cancel"));
}

}  // namespace Lexiwand::Core::Settings::Views
