/*
 * Picks the preview file once, at construction, and plays it as a movie when it is a GIF,
 * otherwise draws it as a pixmap.
 */
#include "Core/Settings/Views/ModePreviewPicture.h"

#include "Helpers/System/AppModeArt.h"

#include <QIcon>
#include <QMovie>

namespace Lexiwand::Core::Settings::Views {

ModePreviewPicture::ModePreviewPicture(bool popupDictionary, QSize size, QWidget* parent)
    : QLabel(parent), m_file(Helpers::System::AppModeArt::PreviewFile(popupDictionary)) {
    setObjectName(popupDictionary ? QStringLiteral("DictionaryModePreview") : QStringLiteral("TranslatorModePreview"));
    setFixedSize(size);
    if (m_file.endsWith(QLatin1String(".gif"), Qt::CaseInsensitive)) {
        // QLabel does not take ownership of a movie, so the label is made its parent to end it.
        auto* movie = new QMovie(m_file, {}, this);
        movie->setScaledSize(size);
        setMovie(movie);
        movie->start();
    } else {
        setPixmap(QIcon(m_file).pixmap(size));
    }
}

// Only the GIF branch sets a movie, so its presence tells the two apart.
bool ModePreviewPicture::IsAnimated() const { return movie() != nullptr; }

}  // namespace Lexiwand::Core::Settings::Views
