#pragma once
// The preview of an app mode at a fixed size: the animation of the mode in the user's language,
// or the mode's still picture when the package has no animation. Shared by the mode switcher and
// onboarding's mode step. UI thread only.

#include <QLabel>

namespace Lexiwand::Core::Settings::Views {

class ModePreviewPicture : public QLabel {
public:
    ModePreviewPicture(bool popupDictionary, QSize size, QWidget* parent = nullptr);
    // The file shown (an animation or a still picture).
    const QString& File() const { return m_file; }
    bool IsAnimated() const;

private:
    QString m_file;
};

}  // namespace Lexiwand::Core::Settings::Views
