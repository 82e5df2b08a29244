#pragma once
// The program's one sound player: the cards play the headword's, the word's and the context's
// audio through it, and a new sound replaces the one playing. The player is made on the first
// play. Failures (a missing or unreadable file) go to crash reporting and never reach the caller.
//
// UI thread only. Without an audio device the sound is loaded but not played (Qt 6.4's FFmpeg
// backend crashes writing to a missing device).

#include <QString>

#include <memory>

class QAudioOutput;
class QMediaPlayer;

namespace Lexiwand::Services {

class MediaPlayerService {
public:
    MediaPlayerService();
    ~MediaPlayerService();
    MediaPlayerService(const MediaPlayerService&) = delete;
    MediaPlayerService& operator=(const MediaPlayerService&) = delete;

    // The process-wide service, made on first use; Dispose at exit.
    static MediaPlayerService& Instance();

    // Plays the file at `path` from its start, replacing whatever plays. An empty path does nothing.
    void PlayMedia(const QString& path);
    // Stops and forgets the current sound; nothing before the first play.
    void StopMedia();
    // Stops and releases the player; a later play makes a new one.
    void Dispose();

    // The player, null before the first play; for tests.
    QMediaPlayer* Player() const { return m_player.get(); }

private:
    bool EnsureMediaPlayer();

    std::unique_ptr<QMediaPlayer> m_player;
    std::unique_ptr<QAudioOutput> m_output;
};

}  // namespace Lexiwand::Services
