#pragma once
// Plays dictionary sounds from memory for an article view: one media player, made on the first
// sound, the previous sound stopped by the next. UI thread only.

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <memory>

class QAudioOutput;
class QMediaPlayer;
class QObject;

namespace Lexiwand::Lookups::Rendering {

class ArticleSoundPlayer {
public:
    explicit ArticleSoundPlayer(QObject* owner) : m_owner(owner) {}
    ~ArticleSoundPlayer();
    ArticleSoundPlayer(const ArticleSoundPlayer&) = delete;
    ArticleSoundPlayer& operator=(const ArticleSoundPlayer&) = delete;

    // `path` is the sound's file name in the dictionary; its extension tells the format.
    void Play(const QByteArray& bytes, const QString& path);
    // Null before the first sound.
    QMediaPlayer* Player() const { return m_player; }

private:
    QObject* m_owner;
    QMediaPlayer* m_player = nullptr;
    QAudioOutput* m_audioOutput = nullptr;
    std::unique_ptr<QIODevice> m_sound;
};

}  // namespace Lexiwand::Lookups::Rendering
