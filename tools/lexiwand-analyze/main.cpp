// lexiwand-analyze LANG [--json]: reads lines of text on standard input and prints, per line, the
// words the analyzer of LANG ("ja", "zh", "ko") finds: surface forms separated by single spaces, or with
// --json one JSON array per line holding each word's offsets and full analysis. The analyzer's model
// must be installed in the local data folder ($XDG_DATA_HOME/Lexiwand/models/<kind>); "ko" also
// needs the SHA-256 digest of the pack's libkiwi.so configured (LEXIWAND_KIWI_SHA256 or kiwi.json).

#include "Core/Segmentation/AnalyzerModel.h"
#include "Core/Segmentation/WordAnalyzers.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

using namespace Lexiwand::Core::Segmentation;

namespace {
nlohmann::ordered_json ToJson(const AnalyzedWord& word) {
    const auto& a = word.Analysis;
    nlohmann::ordered_json grammar = nlohmann::ordered_json::array();
    for (auto feature : *a.Grammar) grammar.push_back(Lexiwand::OCR::Models::GrammarFeatureName(feature));
    nlohmann::ordered_json candidates = nlohmann::ordered_json::array();
    for (const QString& candidate : *a.LookupCandidates) candidates.push_back(candidate.toStdString());
    return {{"begin", word.Begin},
            {"end", word.End},
            {"surface", a.Surface.toStdString()},
            {"reading", a.Reading.toStdString()},
            {"dictionaryForm", a.DictionaryForm.toStdString()},
            {"dictionaryFormReading", a.DictionaryFormReading.toStdString()},
            {"lookupCandidates", candidates},
            {"grammar", grammar},
            {"isLookupWorthy", a.IsLookupWorthy},
            {"isConjugated", a.IsConjugated()}};
}

std::string Line(const QString& text, const std::vector<AnalyzedWord>& words, bool json) {
    if (json) {
        nlohmann::ordered_json array = nlohmann::ordered_json::array();
        for (const AnalyzedWord& word : words) array.push_back(ToJson(word));
        return array.dump();
    }
    QStringList surfaces;
    for (const AnalyzedWord& word : words) surfaces << text.mid(word.Begin, word.End - word.Begin);
    return surfaces.join(u' ').toStdString();
}

int Usage() {
    std::fputs("usage: lexiwand-analyze LANG [--json] < text\n", stderr);
    return 2;
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.size() > 2 || (args.size() == 2 && args[1] != u"--json")) return Usage();
    const bool json = args.size() == 2;
    IWordAnalyzer* analyzer = WordAnalyzers::ForLanguage(args[0]);
    if (!analyzer) {
        std::fprintf(stderr, "lexiwand-analyze: no analyzer for '%s'\n", qPrintable(args[0]));
        return 2;
    }
    if (!analyzer->Model().IsInstalled()) {
        std::fprintf(stderr, "lexiwand-analyze: the '%s' model is not installed in %s\n", qPrintable(args[0]),
                     qPrintable(analyzer->Model().FolderPath()));
        return 1;
    }
    std::string line;
    int status = 0;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();  // CRLF input
        const QString text = QString::fromStdString(line);
        const auto words = analyzer->Analyze(text);
        if (!words) {
            std::fprintf(stderr, "lexiwand-analyze: cannot analyze: %s\n", line.c_str());
            status = 1;
            std::cout << '\n';
            continue;
        }
        std::cout << Line(text, *words, json) << '\n';
    }
    return status;
}
