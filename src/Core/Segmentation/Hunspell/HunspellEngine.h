#pragma once
// One Hunspell dictionary, ready to stem words. Thread-safe: a Hunspell instance is not, so calls
// are serialised by a mutex of the engine's own.

#include <QString>
#include <memory>
#include <mutex>

class Hunspell;

namespace Lexiwand::Core::Segmentation::Hunspell {

class IStemEngine {
public:
    virtual ~IStemEngine() = default;
    // The first stem Hunspell derives from the word's morphological analyses; "" when none.
    virtual QString Stem(const QString& word) = 0;
};

class HunspellEngine final : public IStemEngine {
public:
    // Throws FileNotFound naming the file when either file is missing or unreadable, and
    // InvalidData when the affix file names an encoding that cannot be used.
    HunspellEngine(const QString& affixPath, const QString& dictionaryPath);
    ~HunspellEngine() override;
    QString Stem(const QString& word) override;
    // The dictionary's own encoding ("UTF-8", "ISO8859-1", …).
    QString Encoding() const { return m_encoding; }

private:
    std::string Encode(const QString& word) const;
    QString Decode(const std::string& bytes) const;

    std::mutex m_mutex;
    std::unique_ptr<::Hunspell> m_hunspell;
    QString m_encoding;
    bool m_utf8 = true;
};

}  // namespace Lexiwand::Core::Segmentation::Hunspell
