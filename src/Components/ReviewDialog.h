#pragma once
// The review dialog: opened by the settings page's star rating for 1 to 4 stars, it asks what
// could be better (Send stays disabled until the message has a visible character), takes an
// optional e-mail address and the stars (which the user may change here), and sends a "review".
// Only a successful send stores the stars in StarRating. UI thread only.

#include "Components/FeedbackDialog.h"

#include <functional>

class QToolButton;

namespace Lexiwand::Core::Settings {
class SettingsController;
}

namespace Lexiwand::Components {

class ReviewDialog : public FeedbackDialog {
public:
    ReviewDialog(int stars, QWidget* parent = nullptr);
    ReviewDialog(int stars, Core::Settings::SettingsController& settings, QWidget* parent = nullptr);

    int Stars() const { return m_stars; }
    void SetStars(int stars);
    QToolButton* StarButton(int star) const { return m_starButtons[star - 1]; }

    // Opens the dialog over `parent` through DialogHost and deletes it when it closes.
    static Platform::Task<void> ShowAsync(QWidget* parent, int stars);
    // What the settings page's rating calls for 1 to 4 stars: opens the dialog over the window of
    // `anchor` (while that lives), or without one over the active window (the one whose rating was
    // clicked).
    static std::function<void(int stars)> Opener(QWidget* anchor = nullptr);

protected:
    std::optional<Feedback> Compose() override;
    bool CheckEmailFirst() const override { return false; }
    void OnSent(const Feedback& feedback) override;

private:
    Core::Settings::SettingsController& m_settings;
    QToolButton* m_starButtons[5] = {};
    int m_stars = 0;
};

}  // namespace Lexiwand::Components
