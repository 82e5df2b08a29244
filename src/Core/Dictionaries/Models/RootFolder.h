/*
 * Keeps a language's name and its list of pairs observable: replacing the list raises a property
 * change on this object, while edits inside the list are reported by the collection itself.
 */
#pragma once
// One source language of the catalogue tree and its language pairs. A UI-thread object.

#include "Core/Dictionaries/Models/SubFolder.h"

#include <vector>

namespace Lexiwand::Core::Dictionaries::Models {

class RootFolder : public Platform::ObservableObject {
    Q_OBJECT
public:
    explicit RootFolder(const QString& name = {}) : m_name(name) {}

    const QString& Name() const { return m_name; }
    void SetName(const QString& name) { SetProperty(m_name, name, QStringLiteral("Name")); }
    Helpers::ObservableCollectionEx<SubFolderPtr>& SubFolders() { return *m_subFolders; }
    const Helpers::ObservableCollectionEx<SubFolderPtr>& SubFolders() const { return *m_subFolders; }
    // Replaces the whole collection (raises "SubFolders").
    void SetSubFolders(std::vector<SubFolderPtr> subFolders) {
        // The old collection is destroyed here, so references obtained earlier from SubFolders()
        // end with it and listeners must fetch the new one.
        m_subFolders = std::make_unique<Helpers::ObservableCollectionEx<SubFolderPtr>>(std::move(subFolders));
        OnPropertyChanged(QStringLiteral("SubFolders"));
    }

private:
    QString m_name;
    // Starts as an empty collection, never null, so SubFolders() can dereference it before
    // SetSubFolders is called.
    std::unique_ptr<Helpers::ObservableCollectionEx<SubFolderPtr>> m_subFolders =
        std::make_unique<Helpers::ObservableCollectionEx<SubFolderPtr>>();
};

using RootFolderPtr = std::shared_ptr<RootFolder>;

}  // namespace Lexiwand::Core::Dictionaries::Models
