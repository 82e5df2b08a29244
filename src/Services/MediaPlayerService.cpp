/*
 * Plays local sound files through one Qt media player that is made when the first sound is
 * requested. PlayMedia checks the file, then stops the player, gives it the new source and starts
 * it. What is thrown on the way is caught here and handed to crash reporting.
 */
#include "Services/MediaPlayerService.h"

#include "Platform/CrashReporting.h"
#include "Platform/Exceptions.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>

namespace Lexiwand::Services {

MediaPlayerService::MediaPlayerService() = default;

MediaPlayerService::~MediaPlayerService() { Dispose(); }

MediaPlayerService& MediaPlayerService::Instance() {
    static MediaPlayerService service;
    return service;
}

bool MediaPlayerService::EnsureMediaPlayer() {
    if (m_player) return true;
    try {
        auto player = std::make_unique<QMediaPlayer>();
        // Decided once per player: a device that appears later is used only after Dispose and
        // another play.
        if (!QMediaDevices::defaultAudioOutput().isNull()) {
            m_output = std::make_unique<QAudioOutput>();
            player->setAudioOutput(m_output.get());
        }
        // Stored last, so an exception above leaves m_player null and the next play tries again.
        m_player = std::move(player);
    } catch (...) {
        Platform::CrashReporting::CaptureException(std::current_exception(), QStringLiteral("MediaPlayerService"));
    }
    return m_player != nullptr;
}

void MediaPlayerService::PlayMedia(const QString& path) {
    if (path.isEmpty() || !EnsureMediaPlayer()) return;
    try {
        const QFileInfo file(path);
        if (!file.isFile() || !file.isReadable())
            throw Platform::FileNotFound(QStringLiteral("No sound file at %1").arg(path));
        m_player->stop();
        m_player->setSource(QUrl::fromLocalFile(file.absoluteFilePath()));
        m_player->play();
    } catch (...) {
        Platform::CrashReporting::CaptureException(std::current_exception(), QStringLiteral("MediaPlayerService"));
    }
}

void MediaPlayerService::StopMedia() {
    if (!m_player) return;
    m_player->stop();
    m_player->setSource(QUrl());
}

void MediaPlayerService::Dispose() {
    if (m_player) m_player->stop();
    // The player holds a raw pointer to the output, so it must go first; plain member destruction
    // would release the output first.
    m_player.reset();
    m_output.reset();
}

}  // namespace Lexiwand::Services
