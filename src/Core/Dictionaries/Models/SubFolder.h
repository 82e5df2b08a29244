#pragma once
// One language pair of the catalogue tree: "source → target" and its dictionaries in catalogue
// order. A UI-thread object.

#include "Core/Dictionaries/Models/Dictionary.h"
#include "Helpers/ObservableCollectionEx.h"
#include "Platform/ObservableObject.h"

#include <QString>

#include <memory>

namespace Lexiwand::Core::Dictionaries::Models {

class SubFolder : public Platform::ObservableObject {
    Q_OBJECT
public:
    explicit SubFolder(const QString& name = {}) : m_name(name) {}

    const QString& Name() const { return m_name; }
    void SetName(const QString& name) { SetProperty(m_name, name, QStringLiteral("Name")); }
    Helpers::ObservableCollectionEx<DictionaryPtr>& Dictionaries() { return m_dictionaries; }
    const Helpers::ObservableCollectionEx<DictionaryPtr>& Dictionaries() const { return m_dictionaries; }

private:
    QString m_name;
    Helpers::ObservableCollectionEx<DictionaryPtr> m_dictionaries;
};

using SubFolderPtr = std::shared_ptr<SubFolder>;

}  // namespace Lexiwand::Core::Dictionaries::Models
