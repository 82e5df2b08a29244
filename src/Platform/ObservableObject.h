#pragma once
// Base of view models and observable models: raises PropertyChanged(name) when a property changes.
// UI-thread objects: set properties on the UI thread only.

#include <QObject>
#include <QString>

namespace Lexiwand::Platform {

class ObservableObject : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void PropertyChanged(const QString& propertyName);

protected:
    // Stores value and raises PropertyChanged(name) when it differs from the field; returns
    // whether it changed.
    template <typename T, typename U>
    bool SetProperty(T& field, U&& value, const QString& name) {
        if (field == value) return false;
        field = std::forward<U>(value);
        OnPropertyChanged(name);
        return true;
    }
    void OnPropertyChanged(const QString& name) { emit PropertyChanged(name); }
};

}  // namespace Lexiwand::Platform
