#pragma once
// A word analyzer that cuts the text at the given surfaces (found in order) or answers given spans.

#include "Core/Segmentation/IWordAnalyzer.h"

#include <QStringList>
#include <stdexcept>

namespace Lexiwand::Testing::Ocr {

class FakeAnalyzer final : public Core::Segmentation::IWordAnalyzer {
public:
    // Each surface is looked up from where the previous one ended; readings "r:<surface>".
    explicit FakeAnalyzer(QStringList surfaces) : m_surfaces(std::move(surfaces)) {}
    // Answers exactly these spans, whatever the text.
    explicit FakeAnalyzer(std::vector<Core::Segmentation::AnalyzedWord> spans) : m_spans(std::move(spans)), m_fixed(true) {}
    // Answers nothing (a failed analysis).
    FakeAnalyzer() : m_fails(true) {}

    const Core::Segmentation::AnalyzerModel& Model() const override { throw std::logic_error("no model"); }
    void Unload() override {}

    std::optional<std::vector<Core::Segmentation::AnalyzedWord>> Analyze(const QString& text) override {
        ++Calls;
        LastText = text;
        if (m_fails) return std::nullopt;
        if (m_fixed) return m_spans;
        std::vector<Core::Segmentation::AnalyzedWord> words;
        qsizetype from = 0;
        for (const QString& surface : m_surfaces) {
            const qsizetype at = text.indexOf(surface, from);
            if (at < 0) continue;
            Core::Segmentation::AnalyzedWord word;
            word.Begin = static_cast<int32_t>(at);
            word.End = static_cast<int32_t>(at + surface.size());
            word.Analysis.Language = QStringLiteral("ja");
            word.Analysis.Surface = surface;
            word.Analysis.DictionaryForm = surface;
            word.Analysis.Reading = QStringLiteral("r:") + surface;
            words.push_back(word);
            from = at + surface.size();
        }
        return words;
    }

    int Calls = 0;
    QString LastText;

private:
    QStringList m_surfaces;
    std::vector<Core::Segmentation::AnalyzedWord> m_spans;
    bool m_fixed = false;
    bool m_fails = false;
};

}  // namespace Lexiwand::Testing::Ocr
