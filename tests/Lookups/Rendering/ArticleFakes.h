/*
 * Stands in for a dictionary card and for a dictionary's files, so that article views can be
 * tested without real dictionaries. A test fills the public fields of the entry or calls its
 * setters, which store the value first and then announce the property's name, so a listener reads
 * the new state. Lookups are answered from a prepared map and recorded, while resources come from
 * a folder on disk. A generated tone serves where a test needs playable sound.
 */
#pragma once
// A card entry and a dictionary file source for article view tests.

#include "Core/Dictionaries/Engine/MimeTypes.h"
#include "Lookups/Rendering/IArticleEntry.h"
#include "Lookups/Rendering/IArticleResourceSource.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <map>

namespace Lexiwand::Testing::Articles {

class FakeEntry : public Lookups::Rendering::IArticleEntry {
public:
    QString DictionaryIdentifier() const override { return identifier; }
    QString LookupTitle() const override { return title; }
    bool IsLoading() const override { return loading; }
    bool IsEmptyData() const override { return emptyData; }
    QString ErrorMessage() const override { return error; }
    bool IsWebViewRuntimeMissing() const override { return runtimeMissing; }
    std::optional<Lookups::Rendering::ArticleAnswer> Data() const override { return data; }
    // Records each requested word before searching, so misses show up in `lookedUp` too. A word
    // absent from `words` gives nullopt, not an error.
    Platform::Task<std::optional<Lookups::Rendering::ArticleAnswer>> LookUpAsync(QString word) override {
        lookedUp << word;
        const auto it = words.find(word);
        if (it == words.end()) co_return std::nullopt;
        co_return it->second;
    }

    // No message is stored as an empty string. The change is announced even if the text stays the
    // same.
    void SetErrorMessage(std::optional<QString> message) override {
        error = message.value_or(QString());
        Set("ErrorMessage");
    }
    void SetIsWebViewRuntimeMissing(bool value) override {
        runtimeMissing = value;
        Set("IsWebViewRuntimeMissing");
    }

    // Announces a property without changing it, for tests that write a field directly and then
    // want listeners to read it.
    void Set(const QString& name) { OnPropertyChanged(name); }
    void SetLoading(bool value) {
        loading = value;
        Set("IsLoading");
    }
    void SetData(std::optional<Lookups::Rendering::ArticleAnswer> value) {
        data = std::move(value);
        Set("Data");
    }

    QString identifier = "dict";
    QString title = "Dictionary";
    bool loading = false;
    bool emptyData = false;
    QString error;
    bool runtimeMissing = false;
    std::optional<Lookups::Rendering::ArticleAnswer> data;
    std::map<QString, Lookups::Rendering::ArticleAnswer> words;
    QStringList lookedUp;
};

// Serves lexiwand://HOST/<identifier>/<path> from the files of one folder.
class FolderSource : public Lookups::Rendering::IArticleResourceSource {
public:
    explicit FolderSource(QString folder) : m_folder(std::move(folder)) {}
    std::optional<Core::Dictionaries::Engine::DictionaryResource> GetResource(const QString& identifier,
                                                                              const QString& url) const override {
        // Decoded before the search, so an identifier with a space matches its %20 form in the
        // address.
        const QString decoded = QUrl::fromPercentEncoding(url.toUtf8());
        const QString marker = u'/' + identifier + u'/';
        const qsizetype at = decoded.indexOf(marker);
        if (at < 0) return std::nullopt;
        QFile file(QDir(m_folder).filePath(decoded.mid(at + marker.size())));
        // An unreadable file gives the same nullopt as an address of another dictionary.
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        return Core::Dictionaries::Engine::DictionaryResource{file.readAll(),
                                                              Core::Dictionaries::Engine::MimeTypes::ForPath(url)};
    }

private:
    QString m_folder;
};

// A mono 16-bit PCM WAV file of `ms` milliseconds of a tone.
inline QByteArray ToneWav(int ms, int hz) {
    const int rate = 16000;
    // 100 ms give 1600 samples, or 3200 bytes at two bytes each; 0 ms gives a header without
    // sound.
    const int samples = rate * ms / 1000;
    QByteArray pcm;
    for (int i = 0; i < samples; ++i) {
        const auto value = static_cast<int16_t>(8000 * std::sin(2 * M_PI * hz * i / rate));
        // WAV stores the low byte first.
        pcm.append(static_cast<char>(value & 0xFF)).append(static_cast<char>((value >> 8) & 0xFF));
    }
    // Copies the integer's bytes as they lie in memory, which on a little-endian machine is the
    // order WAV needs.
    auto u32 = [](uint32_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [](uint16_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); };
    // The size after RIFF counts everything behind it: 36 bytes of remaining header plus the
    // samples, so 3236 for 100 ms. Two bytes per mono sample give the byte rate of rate * 2 and
    // the block size of 2.
    return "RIFF" + u32(36 + pcm.size()) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(rate) + u32(rate * 2) +
           u16(2) + u16(16) + "data" + u32(pcm.size()) + pcm;
}

}  // namespace Lexiwand::Testing::Articles
