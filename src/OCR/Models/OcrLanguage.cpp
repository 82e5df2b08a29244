/*
 * Holds a language's fixed strings and builds its platform language object on demand.
 */
#include "OCR/Models/OcrLanguage.h"

namespace Lexiwand::OCR::Models {

OcrLanguage::OcrLanguage(QString languageTag, QString shortCode, QString recognitionModelFile,
                         QString characterListFile)
    : m_languageTag(std::move(languageTag)),
      m_shortCode(std::move(shortCode)),
      m_recognitionModelFile(std::move(recognitionModelFile)),
      m_characterListFile(std::move(characterListFile)) {}

const Platform::Language& OcrLanguage::WindowsLanguage() const {
    // Concurrent first readers wait here until one has built the object; if construction throws,
    // the next call tries again.
    std::call_once(m_languageOnce, [this] { m_language = std::make_unique<const Platform::Language>(m_languageTag); });
    return *m_language;
}

}  // namespace Lexiwand::OCR::Models
