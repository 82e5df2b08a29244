#pragma once
// One row of the dictionaries page: its 1-based position, the name (cut with a tool tip when it
// does not fit), the enable switch bound both ways to IsEnabled (shown once the dictionary is
// ready), a busy panel while it is not ready (a progress ring, or the error mark when there is an
// error text) and the AI badge of the online kinds. Only the switch takes the mouse; every other
// press goes on to the list view beneath, which selects and drags the row. UI thread only.

#include "Components/BindingTable.h"
#include "Core/Dictionaries/Models/Dictionary.h"

#include <QWidget>

class QCheckBox;
class QLabel;

namespace Lexiwand::Core::Dictionaries::Views {

class ElidedLabel;
class ProgressRing;

class DictionaryRowWidget : public QWidget {
public:
    explicit DictionaryRowWidget(Models::DictionaryPtr dictionary, QWidget* parent = nullptr);

    const Models::DictionaryPtr& Dictionary() const { return m_dictionary; }
    void ShowPosition(int position);
    // The list paints a selected row in the highlight colour: the badge then takes the text colour
    // drawn on highlight, so it stays visible.
    void SetSelected(bool selected);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    Models::DictionaryPtr m_dictionary;
    QLabel* m_position;
    ElidedLabel* m_name;
    QCheckBox* m_enabled;
    QWidget* m_busyPanel;
    ProgressRing* m_ring;
    QLabel* m_errorMark;
    QLabel* m_aiBadge;
    QLabel* m_notSetUp;  // online kinds where no gateway is configured
    Components::BindingTable m_bindings;
};

}  // namespace Lexiwand::Core::Dictionaries::Views
