#pragma once
// Whether the recognition model installed for an OCR language can read that language, decided from
// the files on disk: the model file and its character list must both be there, and the list must
// hold every letter the language's text is made of (its alphabet's lower-case letters and A–Z for
// Latin scripts; the basic kana for Japanese; the most frequent syllables or characters for Korean
// and Chinese). A model that stands in for another script (the Chinese one under a Korean name)
// then fails on its character list, whatever its file is called.
//
// Check reads the character list (a few tens of KB) on the calling thread and keeps the letters of
// each list it read, keyed by path, size and modification time; safe from any thread.

#include "OCR/Models/OcrLanguage.h"

#include <QString>
#include <string>
#include <vector>

namespace Lexiwand::OCR::Logic {

class RecognitionModelCoverage {
public:
    struct Coverage {
        bool HasModel = false;   // the model file and its character list are both there and readable
        QString MissingLetters;  // the language's letters its character list lacks, in table order
        bool ReadsLanguage() const { return HasModel && MissingLetters.isEmpty(); }
    };

    // The letters a model must know to read `language`; empty for a language the table does not
    // name (then any model with a character list reads it).
    static QString LettersOf(const Models::OcrLanguage& language);
    // The letters of `language` that `keys` (one entry per class, as Glyphrake's TextRecognizer::
    // LoadKeys reads a character list) does not hold.
    static QString MissingLetters(const Models::OcrLanguage& language, const std::vector<std::u16string>& keys);
    // The installed model of `language` under `modelsFolder` ("Recognition" and "Dicts" below it).
    static Coverage Check(const Models::OcrLanguage& language, const QString& modelsFolder);
};

}  // namespace Lexiwand::OCR::Logic
