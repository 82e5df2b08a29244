#pragma once
// The saved-words page when the word database cannot be opened at all (a damaged file, a database
// from a newer program, a folder it cannot be created in): it names the file, the failure and what
// the user can do. The program never changes or replaces such a file. UI thread.

#include <QWidget>

class QLabel;
class QPushButton;

namespace Lexiwand::Core::SavedWords::Views {

class SavedWordsErrorPage : public QWidget {
    Q_OBJECT
public:
    SavedWordsErrorPage(const QString& databasePath, const QString& failure, QWidget* parent = nullptr);

    QLabel* Message() const { return m_message; }
    // Opens the folder that holds the file in the desktop's file manager.
    QPushButton* OpenFolderButton() const { return m_openFolder; }

private:
    QLabel* m_message = nullptr;
    QPushButton* m_openFolder = nullptr;
};

}  // namespace Lexiwand::Core::SavedWords::Views
