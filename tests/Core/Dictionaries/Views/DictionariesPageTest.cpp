// The dictionaries page, its information control, the catalogue dialog, the delete prompt and the
// online dictionaries' settings on a real X server, over the real controller and a temporary data
// folder with real StarDict dictionaries (and Debian's stardict-czech for the import).

#include "Components/DialogHost.h"
#include "Core/Dictionaries/DictionaryStore.h"
#include "Core/Dictionaries/Models/OfflineDictionary.h"
#include "Core/Dictionaries/Views/DictionariesListModel.h"
#include "Core/Dictionaries/Views/DictionariesView.h"
#include "Core/Dictionaries/Views/DictionaryInfoControl.h"
#include "Core/Dictionaries/Views/DictionaryRowWidget.h"
#include "Core/Dictionaries/Views/ElidedLabel.h"
#include "Core/Dictionaries/Views/LexinookSettingsControl.h"
#include "Core/Dictionaries/Views/ManageDictionariesContentDialog.h"
#include "Core/Dictionaries/Views/ProgressRing.h"
#include "Core/Dictionaries/Views/TranslatorSettingsControl.h"
#include "Core/Dictionaries/Views/ViewText.h"

#include "../CzechArchiveItems.h"
#include "../DictionaryTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTest>
#include <QTreeView>
#include <QVBoxLayout>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <thread>

namespace {
using namespace Lexiwand;
using namespace Lexiwand::Core::Dictionaries;
using namespace Lexiwand::Core::Dictionaries::Views;
using Testing::WaitUntil;

// Drives the dictionaries page with clicks, keys, menu actions and a real X drag, then checks that
// the widgets, the controller's list and the list file agree. The fixture writes a list of
// Translator, alpha, beta and gamma, starts the controller, installs a counting gateway and shows
// the view in a window, so each test begins with these at rows 0 to 3. Much of the page reacts
// later through the event loop, which is why checks are often wrapped in WaitUntil. The window
// owns the view, and the view uses the controller, so the window has to go first.
QByteArray Record(const QByteArray& id, const QByteArray& catalog = "null") {
    // The catalogue part is inserted without quotes, so it must be null or a complete JSON object.
    // The identifier is not escaped.
    return "{\"Identifier\":\"" + id + "\",\"IsEnabled\":true,\"IsReady\":true,\"Custom\":null,\"Catalog\":" + catalog + "}";
}

// A listed catalogue dictionary with a size (so it can be deleted), a licence and links.
QByteArray Listed(const QByteArray& id) {
    // The licence link has the file scheme and the source link https, which the information
    // control must tell apart. The size of 2.5 appears there as "2.50 MB".
    return Record(id, "{\"identifier\":\"" + id + "\",\"lang_from\":\"en\",\"lang_to\":\"de\",\"name\":\"" + id +
                          "\",\"total_size_mb\":2.5,\"word_count\":1,\"format\":\"StarDict\","
                          "\"download_url\":\"https://127.0.0.1:9/" + id + ".zip\",\"license\":\"CC BY-SA 4.0\","
                          "\"license_url\":\"file:///etc/passwd\",\"source_url\":\"https://example.org/" + id + "\"}");
}

// The name equals the identifier, so tests can find an entry in the catalogue tree by its
// identifier. An empty minimum version asks for nothing, while "99.0.0" marks the entry as needing
// a newer program.
Utils::Gateway::CatalogDictionaryEntry Entry(const char* id, const char* from, const char* to, const char* minVersion = "") {
    Utils::Gateway::CatalogDictionaryEntry e;
    e.Identifier = QString::fromLatin1(id);
    e.LangFrom = QString::fromLatin1(from);
    e.LangTo = QString::fromLatin1(to);
    e.Name = e.Identifier;
    e.Description = QStringLiteral("A dictionary of the catalogue.");
    e.DownloadURL = QStringLiteral("https://127.0.0.1:9/") + e.Identifier + QStringLiteral(".zip");
    e.TotalSizeMB = 12.5;
    e.MinAppVersion = QString::fromLatin1(minVersion);
    return e;
}

// Presses at `from`, moves to `to` in steps and releases, from a thread of its own: the drag runs
// a nested event loop on the UI thread until the drop.
void DragWithXTest(QPoint from, QPoint to) {
    // The points are captured by value because the thread is detached and this function returns
    // before the drag has begun. Callers have to wait for the result of the drop.
    std::thread([from, to] {
        // The thread opens its own connection, so it does not share Qt's connection with the UI
        // thread.
        Display* display = XOpenDisplay(nullptr);
        // A failed assertion here leaves the lambda alone and not the calling test, which then
        // fails when its wait for the new order runs out.
        ASSERT_NE(display, nullptr);
        // Gives the program time to handle one event before the next arrives. There are 24 pauses
        // in a whole drag, so it takes about 720 ms.
        auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(30)); };
        XTestFakeMotionEvent(display, -1, from.x(), from.y(), CurrentTime);
        // Xlib buffers requests, so without the flush the events could arrive bunched together
        // instead of spaced by the pauses.
        XFlush(display);
        pause();
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XFlush(display);
        pause();
        constexpr int kSteps = 20;
        // The steps between the ends give the list the moves it needs to recognise a drag and to
        // follow the drop position.
        for (int step = 1; step <= kSteps; ++step) {
            // Multiplying before dividing keeps the points evenly spread and makes the last one
            // exactly `to`: over 150 pixels, step 1 is at about 8 and step 20 at 3000 / 20 = 150.
            // With step / kSteps first, integer division would give 0 until the last step.
            const QPoint at = from + (to - from) * step / kSteps;
            XTestFakeMotionEvent(display, -1, at.x(), at.y(), CurrentTime);
            XFlush(display);
            pause();
        }
        pause();
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XFlush(display);
        pause();
        XCloseDisplay(display);
    }).detach();
}

// Saves a picture of the widget when LEXIWAND_SCREENSHOT_DIR names a folder (for reviews by eye).
void SaveScreenshot(QWidget* widget, const char* name) {
    const QString folder = qEnvironmentVariable("LEXIWAND_SCREENSHOT_DIR");
    if (!folder.isEmpty()) widget->grab().save(QDir(folder).filePath(QString::fromLatin1(name) + QStringLiteral(".png")));
}

// Holds the page in a visible window over the controller of the base fixture. GoogleTest builds a
// new fixture for each test, so the list order and the gateway's counters start afresh.
class DictionariesPageTest : public Testing::DictionaryFolderTest {
protected:
    void SetUp() override {
        // Makes file dialogs and message boxes ordinary Qt widgets, which the tests can find, fill
        // in and click. A native dialog would be out of their reach.
        QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        for (const char* id : {"alpha", "beta", "gamma"})
            Testing::WriteTextDictionary(content, QString::fromLatin1(id), {{"word", "a text"}}, std::string("Book ") + id);
        // The three folders and the list are written before Start, so the controller starts with
        // four entries. Translator is an online one and has no folder here.
        WriteList("[" + Record("Translator") + "," + Listed("alpha") + "," + Listed("beta") + "," + Listed("gamma") + "]");
        Start();
        Utils::Gateway::GatewayAPIService::Install(gateway);
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        view = new DictionariesView(controller.get());
        layout->addWidget(view);
        window->resize(1100, 720);
        window->show();
        // The window must really be on the screen, since isVisible on its children and the drag's
        // screen coordinates depend on it.
        ASSERT_TRUE(WaitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }, 10000));
        // The condition is never true, so this simply runs the event loop for 100 ms and lets the
        // layout settle. The same idiom is used below wherever there is no state to wait for.
        WaitUntil([] { return false; }, 100);
    }
    void TearDown() override {
        // The gateway is installed globally, so it is taken out again before the next test.
        Utils::Gateway::GatewayAPIService::Install(nullptr);
        // The view keeps a plain pointer to the controller, so it is destroyed here while the
        // controller still exists. `view` must not be used after this line.
        window.reset();
        WaitUntil([] { return false; }, 50);  // deferred deletions
    }

    // Reads the numbers from the labels in the row widgets and not from the model, so it shows
    // whether the widgets have followed a move. Each row needs its widget by then.
    QStringList Positions() const {
        QStringList positions;
        for (int row = 0; row < view->ListModel()->rowCount(); ++row)
            positions << view->RowWidget(row)->findChild<QLabel*>(QStringLiteral("PositionTextBlock"))->text();
        return positions;
    }
    // The order as the list model has it, which can be ahead of the row widgets.
    QStringList Rows() const {
        QStringList ids;
        for (int row = 0; row < view->ListModel()->rowCount(); ++row) ids << view->ListModel()->DictionaryAt(row)->Identifier();
        return ids;
    }
    // Parses the list file anew on each call, so it shows what has been saved and not what is in
    // memory.
    QStringList Stored() const {
        QStringList ids;
        for (const auto& record : DictionaryStore::Parse(ReadList())) ids << record.Identifier;
        return ids;
    }
    // An empty string stands for no selection. With several selected rows the first one counts.
    QString Selected() const {
        const auto rows = view->List()->selectionModel()->selectedRows();
        return rows.isEmpty() ? QString() : view->ListModel()->DictionaryAt(rows.first().row())->Identifier();
    }
    // A point on the row's name, in screen coordinates.
    QPoint RowCentre(int row) const {
        // visualRect is in viewport coordinates, so the point is mapped from the viewport and not
        // from the list, whose frame would shift it. The 80 pixels are measured from the row's
        // left edge.
        const QRect rect = view->List()->visualRect(view->ListModel()->index(row));
        return view->List()->viewport()->mapToGlobal(QPoint(rect.left() + 80, rect.center().y()));
    }
    // Searches the whole tree under the parent by object name and type, so asking for a QWidget
    // accepts a child of another widget class too. A missing child is recorded as a failure with
    // its name, and null is returned.
    template <typename T>
    T* Child(QWidget* parent, const char* name) const {
        auto* child = parent->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    // The delete prompt the dialog host opened.
    QMessageBox* Prompt() const {
        // The prompt is looked for among the top-level windows, because it opens through the event
        // loop some time after the click. Null is returned when none appears within the wait, so
        // callers assert on it.
        QMessageBox* found = nullptr;
        WaitUntil([&] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) found = box;
            return found != nullptr;
        });
        return found;
    }

    std::shared_ptr<Testing::CountingGateway> gateway = std::make_shared<Testing::CountingGateway>();
    std::unique_ptr<QWidget> window;
    // Owned by the window through its layout, not by the fixture.
    DictionariesView* view = nullptr;
};

TEST_F(DictionariesPageTest, PositionsAndTheStoredOrderFollowDragsAndMenuMoves) {
    EXPECT_EQ(Positions(), (QStringList{"1", "2", "3", "4"}));
    EXPECT_EQ(Rows(), (QStringList{"Translator", "alpha", "beta", "gamma"}));

    // Drag "alpha" below "gamma": one move of the list, saved once. (Selected first, so that the
    // information pane has taken its place beside the list.)
    view->List()->setCurrentIndex(view->ListModel()->index(1));
    WaitUntil([] { return false; }, 100);
    // Aims just above the lower edge of the last row, so that the drop counts as below it and not
    // on it. In a row 60 pixels high, with its centre at 29, the point is at 29 + 30 - 3 = 56.
    const QPoint bottomOfLast = RowCentre(3) + QPoint(0, view->List()->visualRect(view->ListModel()->index(3)).height() / 2 - 3);
    DragWithXTest(RowCentre(1), bottomOfLast);
    // The drag runs in its own thread, so the new order is waited for. On failure the message
    // gives the order that was reached.
    ASSERT_TRUE(WaitUntil([&] { return Rows() == QStringList({"Translator", "beta", "gamma", "alpha"}); }, 10000)) << Rows().join(u',').toStdString();
    // The labels are renumbered after the model has moved, so they may need another turn of the
    // event loop.
    EXPECT_TRUE(WaitUntil([&] { return Positions() == QStringList({"1", "2", "3", "4"}); }));
    EXPECT_EQ(Stored(), Rows());
    // Checks that the widget at the new place belongs to the moved dictionary, which the numbers
    // alone would not show.
    EXPECT_EQ(view->RowWidget(3)->Dictionary()->Identifier(), QStringLiteral("alpha"));

    // The context menu's Up on the last row, then Down on the first.
    view->OpenContextMenu(3, {}, false);
    // Action 0 is Up. It acts on the row given to OpenContextMenu, here alpha at row 3, which
    // changes places with gamma and becomes the selected row.
    view->ContextMenu()->actions()[0]->trigger();
    EXPECT_EQ(Rows(), (QStringList{"Translator", "beta", "alpha", "gamma"}));
    EXPECT_EQ(Stored(), Rows());
    EXPECT_EQ(Selected(), QStringLiteral("alpha"));
    view->OpenContextMenu(0, {}, false);
    // Action 1 is Down. Translator at row 0 changes places with beta, which shows that an online
    // dictionary can be moved as well.
    view->ContextMenu()->actions()[1]->trigger();
    EXPECT_EQ(Rows(), (QStringList{"beta", "Translator", "alpha", "gamma"}));
    EXPECT_EQ(Stored(), Rows());
    // Waits until both the label of row 0 and the dictionary of row 1 are up to date, because
    // Positions below reads the widgets just once.
    EXPECT_TRUE(WaitUntil([&] {
        return view->RowWidget(0)->findChild<QLabel*>(QStringLiteral("PositionTextBlock"))->text() == QStringLiteral("1") &&
               view->RowWidget(1)->Dictionary()->Identifier() == QStringLiteral("Translator");
    }));
    EXPECT_EQ(Positions(), (QStringList{"1", "2", "3", "4"}));
}

TEST_F(DictionariesPageTest, MenuItemsFollowTheRowsPlace) {
    // Opens the menu for the row first, since that is what sets the items' states. Index 2 is the
    // separator and is passed over.
    auto states = [&](int row) {
        view->OpenContextMenu(row, {}, false);
        const auto actions = view->ContextMenu()->actions();  // Up, Down, separator, Delete
        return std::array<bool, 3>{actions[0]->isEnabled(), actions[1]->isEnabled(), actions[3]->isEnabled()};
    };
    struct Case {
        const char* name;
        int row;
        // In the order Up, Down, Delete, as `states` returns them.
        std::array<bool, 3> upDownDelete;
    } cases[] = {
        {"first row, online: cannot be deleted", 0, {false, true, false}},
        {"middle row", 1, {true, true, true}},
        {"last row", 3, {true, false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(states(c.row), c.upDownDelete);
    }
    // A menu over no row leaves the items as they were and moves nothing.
    view->OpenContextMenu(-1, {}, false);
    view->MoveContextMenuTarget(-1);
    EXPECT_EQ(Rows(), (QStringList{"Translator", "alpha", "beta", "gamma"}));

    // A single row can go neither way.
    auto& list = controller->ActiveDictionaries();
    while (list.Count() > 1) list.RemoveAt(list.Count() - 1);
    EXPECT_EQ(states(0), (std::array<bool, 3>{false, false, false}));
}

TEST_F(DictionariesPageTest, AnImportShowsItsProgressAndEndsSelected) {
    const QString archive = folder.filePath(QStringLiteral("czech.zip"));
    Testing::WriteArchive(archive, Testing::CzechArchiveItems(QStringLiteral("czech")));

    // Qt names the download folder without creating it. The picker can start there only if it
    // exists, and its directory is compared below.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
    // The import's row appears at once, before any unpacking: it shows the busy panel, not the switch.
    bool busyWhenAdded = false;
    // A handler on the collection sees the row at the moment it is added. Looking after the wait
    // below could be too late, since the import may have moved on by then.
    const int watch = controller->ActiveDictionaries().SubscribeCollectionChanged([&](const auto& args) {
        if (args.Action != Helpers::CollectionChangeAction::Add) return;
        DictionaryRowWidget* added = view->RowWidget(args.NewStartingIndex);
        // isVisibleTo asks whether the panel would show if the row did. isVisible would be false
        // for a row that is not on the screen yet.
        busyWhenAdded = added && Child<QWidget>(added, "BusyPanel")->isVisibleTo(added) &&
                        !Child<QWidget>(added, "EnableSwitch")->isVisibleTo(added);
    });
    view->AddMenu()->actions()[0]->trigger();
    QFileDialog* picker = view->ArchivePicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->nameFilters(), QStringList{QStringLiteral("ZIP, 7z or RAR archives (*.7z *.zip *.rar)")});
    EXPECT_EQ(picker->labelText(QFileDialog::Accept), QStringLiteral("Import"));
    EXPECT_EQ(picker->directory().absolutePath(),
              QDir(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)).absolutePath());
    picker->selectFile(archive);
    // QFileDialog's own accept is protected. The one in QDialog is public and virtual, so the call
    // through the base class still reaches the file dialog's version.
    static_cast<QDialog*>(picker)->accept();

    // The placeholder row comes first, selected, with its busy ring.
    ASSERT_TRUE(WaitUntil([&] { return Rows().size() == 5; }));
    // The handler writes to a local variable, so it is removed before that goes out of scope.
    controller->ActiveDictionaries().Unsubscribe(watch);
    EXPECT_TRUE(busyWhenAdded);
    // The same widget is used to the end of the import, so it has to change from the busy panel to
    // the switch by itself.
    DictionaryRowWidget* row = view->RowWidget(4);
    ASSERT_TRUE(WaitUntil([&] { return Selected() == row->Dictionary()->Identifier(); }));
    EXPECT_EQ(view->Info()->Dict(), row->Dictionary());
    EXPECT_TRUE(view->Info()->isVisible());
    // Both flags are needed: the entry must be ready and no longer pending. The long limit leaves
    // time to unpack and open a real dictionary.
    ASSERT_TRUE(WaitUntil([&] { return row->Dictionary()->IsReady() && !row->Dictionary()->IsPendingImport(); }, 60000));
    EXPECT_TRUE(Child<QCheckBox>(row, "EnableSwitch")->isVisible());
    EXPECT_FALSE(Child<QWidget>(row, "BusyPanel")->isVisible());
    EXPECT_EQ(Positions(), (QStringList{"1", "2", "3", "4", "5"}));
    // The four entries of the fixture and the imported one, which shows that the import was saved
    // too.
    EXPECT_EQ(Stored().size(), 5);
    EXPECT_EQ(Child<QLabel>(view->Info(), "NameText")->text(), view->Info()->Dict()->Name());
    EXPECT_TRUE(Child<QWidget>(view->Info(), "WordCountRow")->isVisible());
    EXPECT_TRUE(Child<QWidget>(view->Info(), "SizeRow")->isVisible()) << "the size on disk shows once it is known";
}

TEST_F(DictionariesPageTest, RowsShowBusyErrorReadyAndPlainNames) {
    DictionaryRowWidget* row = view->RowWidget(2);
    const auto beta = row->Dictionary();
    auto* ring = Child<ProgressRing>(row, "ProgressRing");
    auto* mark = Child<QLabel>(row, "ErrorMark");
    auto* toggle = Child<QCheckBox>(row, "EnableSwitch");
    auto* busy = Child<QWidget>(row, "BusyPanel");

    // The flags are set by hand, so no unpacking runs and the row's answer to each of them can be
    // checked directly.
    beta->SetIsReady(false);
    beta->SetIsUnarchiving(true);
    EXPECT_TRUE(busy->isVisible());
    EXPECT_FALSE(toggle->isVisible());
    EXPECT_TRUE(ring->isVisible() && ring->IsIndeterminate());
    // An error takes the ring's place even though IsUnarchiving is still true.
    beta->SetLastError(QStringLiteral("The archive could not be read."));
    EXPECT_TRUE(mark->isVisible());
    EXPECT_FALSE(ring->isVisible());
    EXPECT_EQ(mark->toolTip(), QStringLiteral("The archive could not be read."));
    beta->SetIsUnarchiving(false);
    beta->SetLastError(std::nullopt);
    beta->SetIsReady(true);
    EXPECT_TRUE(toggle->isVisible());
    EXPECT_FALSE(busy->isVisible());

    // The switch writes IsEnabled, and the list file keeps it.
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(8, toggle->height() / 2));
    EXPECT_FALSE(beta->IsEnabled());
    // The saved file is polled, because it may be written after the click has been handled. If
    // beta is missing from it, the condition stays false and the wait fails.
    EXPECT_TRUE(WaitUntil([&] {
        for (const auto& record : DictionaryStore::Parse(ReadList()))
            if (record.Identifier == QStringLiteral("beta")) return !record.IsEnabled;
        return false;
    }));
    // The other direction of the binding: a change in the dictionary comes back to the switch.
    beta->SetIsEnabled(true);
    EXPECT_TRUE(toggle->isChecked());

    // Only the online kinds wear the AI badge; on a selected row it takes the text colour of the
    // highlight, not the highlight itself.
    EXPECT_TRUE(Child<QWidget>(view->RowWidget(0), "AiBadge")->isVisible());
    auto* badge = Child<QLabel>(view->RowWidget(0), "AiBadge");
    view->List()->setCurrentIndex(view->ListModel()->index(0));
    EXPECT_EQ(badge->palette().color(QPalette::WindowText), badge->palette().color(QPalette::HighlightedText));
    // Selecting another row has to give the badge its normal colour again.
    view->List()->setCurrentIndex(view->ListModel()->index(1));
    EXPECT_EQ(badge->palette().color(QPalette::WindowText), badge->palette().color(QPalette::Highlight));
    EXPECT_FALSE(Child<QWidget>(row, "AiBadge")->isVisible());

    // Markup in a name is shown as written, in the row and in the information.
    beta->Metadata().StoredName = QStringLiteral("<b>x</b>");
    // Writing to the metadata directly tells nobody, so the widgets are notified by hand here and
    // after the later changes.
    beta->RaiseMetadataChanged();
    // The information pane shows the selected dictionary, so beta is selected before the pane's
    // name is read.
    view->List()->setCurrentIndex(view->ListModel()->index(2));
    auto* name = Child<ElidedLabel>(row, "NameTextBlock");
    EXPECT_TRUE(name->Text().startsWith(QStringLiteral("<b>x</b>")));
    auto* infoName = Child<QLabel>(view->Info(), "NameText");
    EXPECT_EQ(infoName->textFormat(), Qt::PlainText);
    EXPECT_TRUE(infoName->text().startsWith(QStringLiteral("<b>x</b>")));
    // Its tool tip, when the row cuts it, shows the markup as text too.
    beta->Metadata().StoredName = QStringLiteral("<b>x</b> ").repeated(40);
    beta->RaiseMetadataChanged();
    ASSERT_TRUE(name->IsElided());
    // Qt shows a tool tip as rich text when it looks like markup, so the brackets have to be
    // escaped to stay readable.
    EXPECT_TRUE(name->toolTip().contains(QStringLiteral("&lt;b&gt;"))) << name->toolTip().left(80).toStdString();

    // A name too long for the row is cut and the whole of it goes into the tool tip.
    beta->Metadata().StoredName = QStringLiteral("A dictionary with a very long name ").repeated(6);
    beta->RaiseMetadataChanged();
    EXPECT_TRUE(name->IsElided());
    // This name has no markup, so its tool tip is equal to the plain name.
    EXPECT_EQ(name->toolTip(), beta->Name());
    beta->Metadata().StoredName = QStringLiteral("Short");
    beta->RaiseMetadataChanged();
    EXPECT_FALSE(name->IsElided());
    // The tool tip of the longer name must not remain once the name fits.
    EXPECT_TRUE(name->toolTip().isEmpty());

    // Clearing the selection hides the information.
    view->List()->clearSelection();
    EXPECT_FALSE(view->Info()->isVisible());
}

TEST_F(DictionariesPageTest, InformationControlFollowsItsDictionary) {
    // Stands alone, without the view, so the list's selection cannot change its dictionary. The
    // tests set it through SetDict.
    DictionaryInfoControl info;
    std::vector<QUrl> opened;
    // Collects the addresses instead of opening them, so no browser starts.
    info.SetLinkOpener([&](const QUrl& url) { opened.push_back(url); });
    info.resize(500, 800);
    info.show();
    ASSERT_TRUE(WaitUntil([&] { return info.windowHandle() && info.windowHandle()->isExposed(); }));
    const auto alpha = controller->ActiveDictionaries()[1];
    info.SetDict(alpha);

    // Links: the file: licence address is not handed on, the https source is.
    Child<QPushButton>(&info, "LicenseLink")->click();
    EXPECT_TRUE(opened.empty());
    Child<QPushButton>(&info, "SourceLink")->click();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("https://example.org/alpha")));
    EXPECT_EQ(Child<QLabel>(&info, "SizeText")->text(), QStringLiteral("2.50 MB"));

    // A long description collapses to six lines until asked, and again for another dictionary.
    QStringList lines;
    for (int i = 1; i <= 12; ++i) lines << QStringLiteral("Line %1 of the description.").arg(i);
    alpha->Metadata().StoredDescription = lines.join(u'\n');
    alpha->RaiseMetadataChanged();
    auto* toggle = Child<QPushButton>(&info, "DescriptionToggle");
    auto* description = Child<QLabel>(&info, "DescriptionText");
    EXPECT_TRUE(info.IsDescriptionTrimmed());
    EXPECT_TRUE(toggle->isVisible());
    EXPECT_FALSE(description->text().contains(QStringLiteral("Line 7")));
    toggle->click();
    EXPECT_TRUE(description->text().contains(QStringLiteral("Line 12")));
    EXPECT_TRUE(toggle->isVisible());
    EXPECT_EQ(toggle->text(), QStringLiteral("Show less"));
    const auto beta = controller->ActiveDictionaries()[2];
    // No notification is raised here, since SetDict reads the metadata afresh.
    beta->Metadata().StoredDescription = lines.join(u'\n');
    info.SetDict(beta);
    // The expansion made for alpha must not carry over to beta, although both have the same long
    // description.
    EXPECT_FALSE(info.IsDescriptionExpanded());
    EXPECT_FALSE(description->text().contains(QStringLiteral("Line 7")));
    EXPECT_EQ(toggle->text(), QStringLiteral("Show more"));
    beta->Metadata().StoredDescription = QStringLiteral("Short.");
    beta->RaiseMetadataChanged();
    EXPECT_FALSE(toggle->isVisible());

    // Errors and work in progress show in the notices, unless the host hides the controls.
    beta->SetLastError(QStringLiteral("Broken."));
    EXPECT_TRUE(Child<QWidget>(&info, "NoticesArea")->isVisible());
    EXPECT_TRUE(Child<QWidget>(&info, "DeleteButton")->isVisible());
    // Hiding the controls outranks the error, which is still set: the notices disappear and come
    // back with the flag.
    info.SetHideControls(true);
    EXPECT_FALSE(Child<QWidget>(&info, "NoticesArea")->isVisible());
    EXPECT_FALSE(Child<QWidget>(&info, "DeleteButton")->isVisible());
    info.SetHideControls(false);
    beta->SetLastError(std::nullopt);
    EXPECT_FALSE(Child<QWidget>(&info, "NoticesArea")->isVisible());
    beta->SetCanReinstall(true);
    info.SetDict(beta);
    // While the dictionary is busy, the reinstall button stays visible but cannot be pressed.
    beta->SetIsNotBusy(false);
    beta->SetIsIndexing(true);
    EXPECT_TRUE(Child<QWidget>(&info, "NoticesArea")->isVisible());
    auto* reinstall = Child<QPushButton>(&info, "ReinstallButton");
    EXPECT_TRUE(reinstall->isVisible());
    EXPECT_FALSE(reinstall->isEnabled());
    EXPECT_TRUE(Child<QWidget>(&info, "IndexingText")->isVisible());
    // The flags are put back, so beta is no longer marked as busy.
    beta->SetIsIndexing(false);
    beta->SetIsNotBusy(true);

    // The online kinds need the internet and bring their settings; offline ones unload them.
    const auto translator = controller->ActiveDictionaries()[0];
    info.SetDict(translator);
    EXPECT_TRUE(Child<QWidget>(&info, "InternetNote")->isVisible());
    EXPECT_FALSE(Child<QWidget>(&info, "OfflineDetails")->isVisible());
    EXPECT_NE(info.findChild<TranslatorSettingsControl*>(QStringLiteral("TranslationSettingsPanel")), nullptr);
    info.SetDict(alpha);
    // findChild is used directly because null is the expected answer, and Child would record it as
    // a failure. No events run in between, so the panel has to leave the control within SetDict.
    EXPECT_EQ(info.findChild<TranslatorSettingsControl*>(QStringLiteral("TranslationSettingsPanel")), nullptr);
    EXPECT_FALSE(Child<QWidget>(&info, "InternetNote")->isVisible());
}

TEST_F(DictionariesPageTest, CatalogueIsFetchedOnceAndInstallsOnlyWhatItMay) {
    // Three entries have English as their source language and one has German, so the tree gets two
    // folders at the top. Alpha is already in the list, and "future" asks for a version that is
    // too high.
    gateway->catalog = Utils::Gateway::DictionaryCatalogResponse{
        {Entry("alpha", "en", "de"), Entry("en-fr", "en", "fr"), Entry("future", "en", "fr", "99.0.0"),
         Entry("de-en", "de", "en")}};
    view->OpenManagementDialog();
    ManageDictionariesContentDialog* dialog = view->CatalogDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return dialog->isVisible() && dialog->TreeModel()->rowCount() == 2; }));
    EXPECT_FALSE(dialog->ErrorBar()->isVisible());
    EXPECT_FALSE(dialog->LoadingIndicator()->isVisible());
    EXPECT_EQ(gateway->catalogCalls, 1);
    // 80 % of 1100 by 720 is 880 by 576. The tolerance of one pixel allows for rounding.
    EXPECT_NEAR(dialog->width(), window->width() * 0.8, 1);
    EXPECT_NEAR(dialog->height(), window->height() * 0.8, 1);

    QTreeView* tree = dialog->Tree();
    auto* model = dialog->TreeModel();
    // Searches the model and not the view, so entries in closed folders are found too. The index
    // is looked up anew on each call, because an older one may not survive a change of the model.
    auto find = [&](const char* id) {
        const auto found = model->match(model->index(0, 0), Qt::DisplayRole, QString::fromLatin1(id), 1,
                                        Qt::MatchStartsWith | Qt::MatchRecursive);
        return found.isEmpty() ? QModelIndex() : found.first();
    };
    // Scrolls first, since a click outside the visible part would miss the row. A row in a closed
    // folder has no rectangle to click, so its folder must be open.
    auto click = [&](const QModelIndex& index) {
        tree->scrollTo(index);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(index).center());
    };

    // A folder opens on its first click and closes on the next.
    const QModelIndex english = model->index(0, 0);
    ASSERT_FALSE(tree->isExpanded(english));
    click(english);
    EXPECT_TRUE(tree->isExpanded(english));
    click(english);
    EXPECT_FALSE(tree->isExpanded(english));
    click(english);
    // Opens the remaining folders, so that the entries clicked below have a place on the screen.
    tree->expandAll();

    // Listed: marked installed, cannot be installed again.
    const QModelIndex alpha = find("alpha");
    ASSERT_TRUE(alpha.isValid());
    EXPECT_TRUE(alpha.data(ManageDictionariesContentDialog::kInstalledRole).toBool());
    click(alpha);
    // Compares the objects and not just the names: the pane must show the very dictionary that
    // belongs to the clicked row.
    EXPECT_EQ(dialog->Info()->Dict(), dialog->DictionaryAt(alpha));
    EXPECT_FALSE(dialog->InstallButton()->isEnabled());
    EXPECT_FALSE(Child<QWidget>(dialog->Info(), "DeleteButton")->isVisible());  // the catalogue hides the controls

    // Needs a newer program: marked, and Install adds nothing though it closes the dialog.
    const QModelIndex future = find("future");
    EXPECT_TRUE(future.data(ManageDictionariesContentDialog::kRequiresNewerAppRole).toBool());
    click(future);
    EXPECT_FALSE(dialog->InstallButton()->isEnabled());
    EXPECT_TRUE(Child<QWidget>(dialog->Info(), "NewerAppBar")->isVisible());
    dialog->InstallButton()->click();  // a disabled button's click does nothing
    EXPECT_TRUE(dialog->isVisible());

    // An installable one goes into the list (its download fails here) and the dialog closes.
    const QModelIndex french = find("en-fr");
    click(french);
    EXPECT_TRUE(dialog->InstallButton()->isEnabled());
    SaveScreenshot(dialog, "catalogue-dialog");
    // A real mouse click, so it also shows that the enabled button can be reached on the screen.
    QTest::mouseClick(dialog->InstallButton(), Qt::LeftButton);
    EXPECT_TRUE(WaitUntil([&] { return !dialog->isVisible(); }));
    // The list gets its row although the download cannot succeed, and the selection follows after
    // that.
    EXPECT_TRUE(WaitUntil([&] { return Rows().contains(QStringLiteral("en-fr")); }));
    EXPECT_TRUE(WaitUntil([&] { return Selected() == QStringLiteral("en-fr"); }));

    // Removed meanwhile: the second opening refreshes the marks without fetching again.
    ASSERT_TRUE(controller->Remove(controller->ActiveDictionaries()[1]));  // alpha
    view->OpenManagementDialog();
    ASSERT_TRUE(WaitUntil([&] { return dialog->isVisible(); }));
    // The dialog is kept between openings, together with its tree. That is why the catalogue need
    // not be fetched again.
    EXPECT_EQ(view->CatalogDialog(), dialog);
    EXPECT_TRUE(WaitUntil([&] { return !find("alpha").data(ManageDictionariesContentDialog::kInstalledRole).toBool(); }));
    EXPECT_TRUE(find("en-fr").data(ManageDictionariesContentDialog::kInstalledRole).toBool());
    EXPECT_EQ(gateway->catalogCalls, 1);

    // It keeps 80 % of the window through a resize.
    window->resize(1300, 900);
    // The window's resize reaches the dialog through events, so the width is waited for. For 1300
    // by 900 the target is 1040 by 720.
    EXPECT_TRUE(WaitUntil([&] { return std::abs(dialog->width() - window->width() * 0.8) <= 1; }));
    EXPECT_NEAR(dialog->height(), window->height() * 0.8, 1);
    dialog->reject();
    // The dialog host is shared, so the test waits until it is free and leaves no dialog open for
    // the next one.
    EXPECT_TRUE(WaitUntil([&] { return !Components::DialogHost::IsBusy(); }));
}

TEST_F(DictionariesPageTest, CatalogueFailuresSayWhyAndOfferRetryWhereItHelps) {
    // Takes out the gateway that SetUp installed, which is the state the page reports as not
    // configured.
    Utils::Gateway::GatewayAPIService::Install(nullptr);
    view->OpenManagementDialog();
    ManageDictionariesContentDialog* dialog = view->CatalogDialog();
    ASSERT_TRUE(WaitUntil([&] { return dialog->isVisible() && dialog->ErrorBar()->isVisible(); }));
    EXPECT_EQ(dialog->TreeModel()->rowCount(), 0);
    EXPECT_FALSE(dialog->LoadingIndicator()->isVisible());
    // Not configured is said as it is, and trying again cannot help.
    EXPECT_EQ(dialog->ErrorBar()->text(), ViewText("ManageDictionaries_NotConfigured"));
    EXPECT_FALSE(dialog->RetryButton()->isVisible());
    dialog->reject();

    // The next opening tries again; an unreachable gateway asks to check the connection and retry.
    Utils::Gateway::GatewayAPIService::Install(gateway);
    gateway->catalogFails = true;
    view->OpenManagementDialog();
    // Waits for the retry button and not for the error bar, which the first opening had already
    // shown.
    ASSERT_TRUE(WaitUntil([&] { return dialog->RetryButton()->isVisible(); }));
    EXPECT_EQ(dialog->ErrorBar()->text(), ViewText("ManageDictionaries_LoadError"));
    // The first opening had no gateway to ask, so this failed request is the first one counted.
    EXPECT_EQ(gateway->catalogCalls, 1);

    // Retry fetches at once, in the open dialog.
    gateway->catalogFails = false;
    gateway->catalog = Utils::Gateway::DictionaryCatalogResponse{{Entry("de-en", "de", "en")}};
    QTest::mouseClick(dialog->RetryButton(), Qt::LeftButton);
    EXPECT_TRUE(WaitUntil([&] { return dialog->TreeModel()->rowCount() == 1 && !dialog->ErrorBar()->isVisible(); }));
    EXPECT_FALSE(dialog->RetryButton()->isVisible());
    // The failed request and the retry. A failure is not kept as an answer, unlike the loaded
    // catalogue in the test above.
    EXPECT_EQ(gateway->catalogCalls, 2);
    dialog->reject();
    EXPECT_TRUE(WaitUntil([&] { return !Components::DialogHost::IsBusy(); }));
}

// The cases share one list. The first three leave gamma at the end and the fourth removes it, so
// four entries are there before each case, and Translator, alpha and beta remain after the loop.
TEST_F(DictionariesPageTest, OnlyThePromptsPrimaryButtonDeletes) {
    struct Case {
        const char* name;
        std::function<void(QMessageBox*)> close;
        bool removed;
    } cases[] = {
        {"Keep", [](QMessageBox* box) { box->findChild<QPushButton*>(QStringLiteral("CloseButton"))->click(); }, false},
        {"Escape", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); }, false},
        {"closed otherwise", [](QMessageBox* box) { box->close(); }, false},
        {"Enter takes the default button", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = controller->ActiveDictionaries().Count();
        // Keeps the dictionary itself and not its index, so it can still be looked for after it
        // has been removed.
        const auto target = controller->ActiveDictionaries()[before - 1];
        // A name from a dictionary file with markup, a link and a local picture in it.
        target->Metadata().StoredName = QStringLiteral("<b>bold</b> <a href=\"https://x.invalid\">link</a> <img src=\"/etc/x.png\">");
        target->RaiseMetadataChanged();
        view->OpenContextMenu(before - 1, {}, false);
        // Action 3 is Delete, after Up, Down and the separator.
        view->ContextMenu()->actions()[3]->trigger();
        QMessageBox* box = Prompt();
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->informativeText().contains(target->Name()));
        // QMessageBox gives no access to this label, so it is found by the object name Qt uses
        // inside. A change of that name in Qt would make the assertion below fail.
        const auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        ASSERT_NE(informative, nullptr);
        EXPECT_EQ(informative->textFormat(), Qt::PlainText) << "the name is shown as written, never as markup";
        EXPECT_EQ(box->defaultButton(), box->findChild<QPushButton*>(QStringLiteral("PrimaryButton")));
        c.close(box);
        // The removal follows the prompt's answer, so the list is checked once the host has
        // finished with the dialog.
        ASSERT_TRUE(WaitUntil([&] { return !Components::DialogHost::IsBusy(); }));
        // IndexOf gives a negative number for a dictionary that is not in the list.
        EXPECT_EQ(controller->ActiveDictionaries().IndexOf(target) < 0, c.removed);
    }
    // From the information control's button, with a click on Delete.
    view->List()->setCurrentIndex(view->ListModel()->index(1));
    // Taken before the deletion, since the pane may show another dictionary afterwards.
    const auto alpha = view->Info()->Dict();
    Child<QPushButton>(view->Info(), "DeleteButton")->click();
    QMessageBox* box = Prompt();
    ASSERT_NE(box, nullptr);
    box->findChild<QPushButton*>(QStringLiteral("PrimaryButton"))->click();
    ASSERT_TRUE(WaitUntil([&] { return !Components::DialogHost::IsBusy(); }));
    EXPECT_LT(controller->ActiveDictionaries().IndexOf(alpha), 0);
    EXPECT_FALSE(Stored().contains(QStringLiteral("alpha")));
}

TEST_F(DictionariesPageTest, OnlineSettingsFollowTheSettingsFromAnywhere) {
    // Set before the control is built, so this checks how it starts. A language that is not on
    // offer leaves the box without a choice, at index -1, and does not fall back to the first
    // entry.
    settings.SetQXDefinitionLanguage(Platform::Language(QStringLiteral("xx-XX")));  // not offered
    settings.SetSelectedLexinookTranslationLanguage(Platform::Language(QStringLiteral("de-DE")));
    LexinookSettingsControl control(settings);
    EXPECT_EQ(control.DefinitionLanguageBox()->currentIndex(), -1);
    EXPECT_EQ(control.TranslationLanguageBox()->currentData().toString(), QStringLiteral("de-DE"));
    EXPECT_FALSE(control.TranslationLanguageBox()->itemIcon(control.TranslationLanguageBox()->currentIndex()).isNull());

    const int french = control.DefinitionLanguageBox()->findData(QStringLiteral("fr-FR"));
    // findData gives -1 for a missing entry, and setting that index would clear the box and hide
    // the real cause.
    ASSERT_GE(french, 0);
    control.DefinitionLanguageBox()->setCurrentIndex(french);
    EXPECT_EQ(settings.QXDefinitionLanguage().LanguageTag(), QStringLiteral("fr-FR"));
    control.AutoplayAudioSwitch()->click();
    // Compares the setting with the switch and not with a fixed value, so the default does not
    // matter.
    EXPECT_EQ(settings.LexinookAutoplayAudio(), control.AutoplayAudioSwitch()->isChecked());

    // Changed from a card (the UI thread) and from another thread.
    settings.SetLexinookHideTranslations(true);
    EXPECT_TRUE(control.HideTranslationsSwitch()->isChecked());
    // The join guarantees that the setting has changed before the check. The switch belongs to the
    // UI thread and follows once the event loop runs, so it is waited for, unlike after the change
    // above.
    std::thread([&] { settings.SetLexinookHideTranslations(false); }).join();
    EXPECT_TRUE(WaitUntil([&] { return !control.HideTranslationsSwitch()->isChecked(); }));

    TranslatorSettingsControl translator(settings);
    // The starting value is remembered, so the click is checked as a reversal of it and the way
    // back as a return to it.
    const bool hidden = settings.TranslatorHideTranslations();
    translator.HideTranslationsSwitch()->click();
    EXPECT_EQ(settings.TranslatorHideTranslations(), !hidden);
    settings.SetTranslatorHideTranslations(hidden);
    EXPECT_EQ(translator.HideTranslationsSwitch()->isChecked(), hidden);
}

}  // namespace
