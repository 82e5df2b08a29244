#include "Lookups/Rendering/ArticleSoundPlayer.h"

#include "Lookups/Rendering/ArticleResources.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>

namespace Lexiwand::Lookups::Rendering {

ArticleSoundPlayer::~ArticleSoundPlayer() {
    if (m_player) m_player->stop();
}

void ArticleSoundPlayer::Play(const QByteArray& bytes, const QString& path) {
    if (!m_player) {
        m_player = new QMediaPlayer(m_owner);
        // Qt 6.4's FFmpeg backend writes to a null sink and crashes when the machine has no audio
        // device; without one the sound is loaded but not played.
        if (!QMediaDevices::defaultAudioOutput().isNull()) {
            m_audioOutput = new QAudioOutput(m_owner);
            m_player->setAudioOutput(m_audioOutput);
        }
    }
    // The player tells formats apart by the name it is given; the dictionary's file name has the
    // extension the MIME table goes by.
    const QString name = path.section(u'/', -1);
    const qsizetype dot = name.lastIndexOf(u'.');
    const QUrl hint(QStringLiteral("sound") + (dot >= 0 ? name.mid(dot) : QString()));
    std::unique_ptr<QIODevice> sound = ArticleResources::Stream(bytes);
    m_player->stop();
    m_player->setSourceDevice(sound.get(), hint);
    m_sound = std::move(sound);  // the previous sound's device goes only after the player let go of it
    m_player->play();
}

}  // namespace Lexiwand::Lookups::Rendering
