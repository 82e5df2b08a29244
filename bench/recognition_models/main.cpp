// Our own recognition models on held-out rendered lines (fonts and source packages never trained on,
// made by bench/recognition_models/setup): per language, the character error rate of Glyphrake with
// our model, with the PP-OCRv4 Chinese model the program used to fall back on, and of Debian's
// tesseract with its model for the language (one line, --psm 7), and the recognition time per line of
// our model against PP-OCRv4's.
//
//   bench/recognition_models/setup
//   build/bench/recognition-models-bench [lines-folder]
//
// LEXIWAND_BENCH_SHOW_ERRORS=1 also prints every line our model misreads, with tesseract's reading;
// LEXIWAND_RECOGNITION_MODELS=<folder> reads our models from <folder>/<script>/ instead of the
// repository's (a checkpoint exported while training goes on).
#include "CharacterErrors.h"
#include "../support/TesseractPeer.h"

#include "Glyphrake/CancellationFlag.h"
#include "Glyphrake/ModelLoader.h"
#include "Glyphrake/TextRecognizer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <cstdio>
#include <cstdlib>
#include <map>

using namespace Glyphrake;
using Lexiwand::Tools::CharacterErrors;
using Lexiwand::Tools::NormalisedCharacters;

namespace {

struct Line {
    QString Png;
    QString Truth;
    cv::Mat Image;
};

struct Reader {
    const char* Name;
    std::unique_ptr<TextRecognizer> Recognizer;
};

QString Env(const char* name, const QString& fallback) {
    const QByteArray value = qgetenv(name);
    return value.isEmpty() ? fallback : QString::fromLocal8Bit(value);
}

std::unique_ptr<TextRecognizer> Load(const QString& model, const QString& keys) {
    auto recognizer = std::make_unique<TextRecognizer>(std::make_shared<ModelLoader>());
    recognizer->InitModel(model.toStdString(), keys.toStdString());
    return recognizer;
}

// Reads each line on its own (as a lookup does); returns the errors, adds the time to `ms` and keeps
// each reading in `readings`.
int ReadAll(TextRecognizer& recognizer, const std::vector<Line>& lines, double& ms, QStringList& readings) {
    const CancellationFlag never;
    recognizer.Recognize({lines.front().Image}, false, never);  // warm-up
    int errors = 0;
    QElapsedTimer timer;
    for (const Line& line : lines) {
        timer.start();
        const RecognitionOutput out = recognizer.Recognize({line.Image}, false, never);
        ms += static_cast<double>(timer.nsecsElapsed()) / 1e6;
        readings << QString::fromStdU16String(out.Texts.front());
        errors += CharacterErrors(line.Truth, readings.back());
    }
    return errors;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString cache = Env("LEXIWAND_CACHE", QStringLiteral("/var/cache/lexiwand"));
    const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : cache + QStringLiteral("/bench/recognition-lines"));
    const QString source = QStringLiteral(LEXIWAND_SOURCE_DIR);
    const QString testdata = Env("LEXIWAND_TESTDATA", cache + QStringLiteral("/testdata"));
    // Our model of each script, loaded when a language of that script comes up.
    std::map<QString, Reader> ours;
    const auto oursFor = [&](const QString& script) -> TextRecognizer& {
        auto it = ours.find(script);
        if (it == ours.end()) {
            const QString base = Env("LEXIWAND_RECOGNITION_MODELS", source + QStringLiteral("/models/recognition")) + u'/' +
                                 script + u'/' + script;
            it = ours.emplace(script, Reader{"ours", Load(base + QStringLiteral("_rec.onnx"), base + QStringLiteral("_keys.txt"))}).first;
        }
        return *it->second.Recognizer;
    };
    Reader ppocr{"PP-OCRv4", Load(testdata + QStringLiteral("/ocr/ch_PP-OCRv4_rec_infer.onnx"),
                                  testdata + QStringLiteral("/ocr/ppocr_keys_v1.txt"))};
    const QStringList languages = folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    if (languages.isEmpty()) {
        std::fprintf(stderr, "no lines in %s: run bench/recognition_models/setup first\n", qPrintable(folder.path()));
        return 1;
    }
    QTemporaryDir scratch;
    std::printf("%-5s %6s %10s %10s %14s %10s %10s\n", "lang", "chars", "CER ours", "CER v4", "CER tesseract",
                "ms ours", "ms v4");
    // Sums per script: each of our models is its own row.
    struct Totals {
        double OursMs = 0, PpocrMs = 0;
        int Chars = 0, OursErrors = 0, PpocrErrors = 0, TessErrors = 0, TessChars = 0, Lines = 0;
    };
    std::map<QString, Totals> totals;
    for (const QString& language : languages) {
        const QDir dir(folder.filePath(language));
        QFile truthFile(dir.filePath(QStringLiteral("truth.tsv")));
        QFile tessFile(dir.filePath(QStringLiteral("tesseract-language")));
        if (!truthFile.open(QIODevice::ReadOnly) || !tessFile.open(QIODevice::ReadOnly)) continue;
        const QString tessLanguage = QString::fromUtf8(tessFile.readAll()).trimmed();
        QFile scriptFile(dir.filePath(QStringLiteral("script")));
        const QString script = scriptFile.open(QIODevice::ReadOnly) ? QString::fromUtf8(scriptFile.readAll()).trimmed()
                                                                    : QStringLiteral("latin");
        Totals& sum = totals[script];
        std::vector<Line> lines;
        QTextStream in(&truthFile);
        while (!in.atEnd()) {
            const QStringList parts = in.readLine().split(QLatin1Char('\t'));
            if (parts.size() < 2) continue;
            Line line{dir.filePath(parts[0]), parts[1], cv::imread(dir.filePath(parts[0]).toStdString())};
            if (!line.Image.empty()) lines.push_back(std::move(line));
        }
        if (lines.empty()) continue;
        int chars = 0;
        for (const Line& line : lines) chars += static_cast<int>(NormalisedCharacters(line.Truth).size());
        double ms = 0, v4ms = 0;
        QStringList readings, v4Readings, tessReadings;
        const int errors = ReadAll(oursFor(script), lines, ms, readings);
        const int v4Errors = ReadAll(*ppocr.Recognizer, lines, v4ms, v4Readings);
        // tesseract wants a margin around the text: the same crop with its edges repeated 10 px out.
        int tErrors = 0;
        bool tessOk = true;
        // Its reading of a line is kept beside the line (the lines never change between runs).
        for (const Line& line : lines) {
            QFile kept(line.Png + QStringLiteral(".tesseract.txt"));
            if (kept.open(QIODevice::ReadOnly)) {
                tessReadings << QString::fromUtf8(kept.readAll()).trimmed();
                tErrors += CharacterErrors(line.Truth, tessReadings.back());
                continue;
            }
            cv::Mat padded;
            cv::copyMakeBorder(line.Image, padded, 10, 10, 10, 10, cv::BORDER_REPLICATE);
            const QString png = scratch.filePath(QStringLiteral("line.png"));
            cv::imwrite(png.toStdString(), padded);
            const TesseractRun run = RunTesseract(png, tessLanguage, {QStringLiteral("--psm"), QStringLiteral("7")});
            if (run.Milliseconds < 0) {
                std::printf("%s: tesseract gave no figure: %s\n", qPrintable(language), qPrintable(run.Failure));
                tessOk = false;
                break;
            }
            if (kept.open(QIODevice::WriteOnly)) kept.write(run.Text.toUtf8());
            tessReadings << run.Text.trimmed();
            tErrors += CharacterErrors(line.Truth, run.Text);
        }
        if (!qEnvironmentVariableIsEmpty("LEXIWAND_BENCH_SHOW_ERRORS")) {
            for (size_t i = 0; i < lines.size(); ++i) {
                const int e = CharacterErrors(lines[i].Truth, readings[i]);
                if (e == 0) continue;
                const QString tess = i < static_cast<size_t>(tessReadings.size()) ? tessReadings[i] : QString();
                std::printf("  %s %s (%d vs tesseract %d)\n    truth: %s\n    ours:  %s\n    tess:  %s\n",
                            qPrintable(language), qPrintable(QFileInfo(lines[i].Png).fileName()), e,
                            CharacterErrors(lines[i].Truth, tess), qPrintable(lines[i].Truth), qPrintable(readings[i]),
                            qPrintable(tess));
            }
        }
        const auto rate = [chars](int e) { return 100.0 * e / std::max(1, chars); };
        std::printf("%-5s %6d %9.2f%% %9.2f%% %13s %10.1f %10.1f\n", qPrintable(language), chars, rate(errors),
                    rate(v4Errors), tessOk ? qPrintable(QString::asprintf("%.2f%%", rate(tErrors))) : "-",
                    ms / lines.size(), v4ms / lines.size());
        sum.Chars += chars;
        sum.OursErrors += errors;
        sum.PpocrErrors += v4Errors;
        if (tessOk) {
            sum.TessErrors += tErrors;
            sum.TessChars += chars;
        }
        sum.OursMs += ms;
        sum.PpocrMs += v4ms;
        sum.Lines += static_cast<int>(lines.size());
    }
    for (const auto& [script, sum] : totals) {
        std::printf("\nall %s: %d chars, CER ours %.2f%%, v4 %.2f%%, tesseract %.2f%%; ms per line ours %.1f, v4 %.1f\n",
                    qPrintable(script), sum.Chars, 100.0 * sum.OursErrors / std::max(1, sum.Chars),
                    100.0 * sum.PpocrErrors / std::max(1, sum.Chars), 100.0 * sum.TessErrors / std::max(1, sum.TessChars),
                    sum.OursMs / std::max(1, sum.Lines), sum.PpocrMs / std::max(1, sum.Lines));
        std::printf("time per line, ours / PP-OCRv4: %.2f (goal at most 1.2)\n", sum.OursMs / std::max(1e-9, sum.PpocrMs));
    }
    return 0;
}
