// How many rendered English words the OCR engine returns as exactly that word: lines of a plain
// English text (default: The Devil's Dictionary from Debian's dict-devil) rendered one per image in
// DejaVu Sans/Serif and Noto Sans/Serif at 12-36 px, light and dark. Words that differ only by where
// the spaces fall are counted as glued (fewer words read) or split (more words read); the rest are
// misread characters. Run by hand:
//
//   build/bench/glyphrake-word-spaces [--models DIR] [--text FILE] [--words N] [--show]
//
// FILE may be gzip-compressed (dictd's .dict.dz is). --show prints every word that was not exact.
#include "ScreenRenderer.h"
#include "../support/TestModels.h"

#include "Glyphrake/Glyphrake.h"
#include "Glyphrake/UnicodeHelper.h"

#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace Glyphrake;
using Lexiwand::Tools::RenderedScreen;
using Lexiwand::Tools::ScreenRenderer;

namespace {

QString ReadText(const QString& path) {
    QProcess zcat;  // zcat -f passes plain files through
    zcat.start(QStringLiteral("zcat"), {QStringLiteral("-f"), path});
    if (!zcat.waitForFinished(30000) || zcat.exitCode() != 0) return {};
    return QString::fromUtf8(zcat.readAllStandardOutput());
}

// Runs of 6-11 words from the text's prose lines (markup underscores and dictd headers dropped).
QStringList RenderLines(const QString& text, int wantedWords) {
    QStringList words;
    for (QString line : text.split(u'\n')) {
        if (line.startsWith(QStringLiteral("00-")) || line.contains(QStringLiteral("://"))) continue;
        line.remove(u'_');
        for (const QString& word : line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
            words << word;
    }
    QStringList lines;
    int taken = 0;
    for (qsizetype i = 0, n = 6; i < words.size() && taken < wantedWords; i += n, n = 6 + (n * 7 + 3) % 6) {
        const QStringList part = words.mid(i, n);
        lines << part.join(u' ');
        taken += static_cast<int>(part.size());
    }
    return lines;
}

struct Counts {
    int Words = 0, Exact = 0, Glued = 0, Split = 0, Misread = 0;
};

// Aligns the read words with the rendered ones (longest common subsequence) and sorts the rest.
void Compare(const QStringList& want, const QStringList& read, Counts& counts, bool show, const QString& label) {
    const qsizetype n = want.size(), m = read.size();
    std::vector<std::vector<int>> lcs(n + 1, std::vector<int>(m + 1, 0));
    for (qsizetype i = n - 1; i >= 0; --i)
        for (qsizetype j = m - 1; j >= 0; --j)
            lcs[i][j] = want[i] == read[j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
    counts.Words += static_cast<int>(n);
    qsizetype i = 0, j = 0;
    while (i < n || j < m) {
        if (i < n && j < m && want[i] == read[j]) {
            ++counts.Exact;
            ++i, ++j;
            continue;
        }
        // An unmatched stretch: up to the next matched pair.
        qsizetype i2 = i, j2 = j;
        while (i2 < n || j2 < m) {
            if (i2 < n && j2 < m && want[i2] == read[j2] && lcs[i2][j2] == lcs[i2 + 1][j2 + 1] + 1) break;
            if (j2 < m && (i2 == n || lcs[i2][j2 + 1] >= lcs[i2 + 1][j2])) ++j2;
            else ++i2;
        }
        const QStringList w = want.mid(i, i2 - i), r = read.mid(j, j2 - j);
        const int missed = static_cast<int>(w.size());
        if (w.join(QString()) == r.join(QString()))
            (r.size() < w.size() ? counts.Glued : counts.Split) += missed;
        else
            counts.Misread += missed;
        if (show && missed > 0)
            std::printf("  %-22s \"%s\" -> \"%s\"\n", qPrintable(label), qPrintable(w.join(u' ')),
                        qPrintable(r.join(QStringLiteral(" | "))));
        i = i2, j = j2;
    }
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::string models = Lexiwand::Bench::TestModelsFolder();
    QString textPath = QStringLiteral("/usr/share/dictd/devil.dict.dz");
    int wantedWords = 2500;
    bool show = false;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        if (arg == "--show") show = true;
        else if (arg == "--models" && a + 1 < argc) models = argv[++a];
        else if (arg == "--text" && a + 1 < argc) textPath = QString::fromLocal8Bit(argv[++a]);
        else if (arg == "--words" && a + 1 < argc) wantedWords = std::atoi(argv[++a]);
        else {
            std::fprintf(stderr, "usage: glyphrake-word-spaces [--models DIR] [--text FILE] [--words N] [--show]\n");
            return 2;
        }
    }
    const QStringList lines = RenderLines(ReadText(textPath), wantedWords);
    if (lines.isEmpty()) {
        std::fprintf(stderr, "glyphrake-word-spaces: no text in %s (Debian's dict-devil has the default)\n",
                     qPrintable(textPath));
        return 1;
    }
    ::Glyphrake::Glyphrake engine;
    try {
        engine.Init(Lexiwand::Bench::TestModelOptions(models));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "glyphrake-word-spaces: %s\n", e.what());
        return 1;
    }
    const QStringList fonts{QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu Serif"),
                            QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Serif CJK SC")};
    const int sizes[] = {12, 14, 16, 20, 24, 28, 36};
    Counts counts;
    for (qsizetype k = 0; k < lines.size(); ++k) {
        const QString& font = fonts[k % fonts.size()];
        const int pixels = sizes[(k / fonts.size()) % std::size(sizes)];
        const bool dark = (k / 3) % 2 == 1;
        const RenderedScreen screen = ScreenRenderer::TextLine(lines[k], font, pixels, dark);
        QStringList read;
        for (const OcrLine& line : engine.Detect(screen.Image).Lines)
            for (const OcrWord& word : line.Words) read << QString::fromStdU16String(word.Text);
        Compare(lines[k].split(u' '), read, counts, show,
                QStringLiteral("%1 %2%3").arg(font.left(12)).arg(pixels).arg(dark ? QStringLiteral(" dark") : QString()));
    }
    const auto share = [&](int v) { return 100.0 * v / counts.Words; };
    std::printf("%d words in %lld lines\n", counts.Words, static_cast<long long>(lines.size()));
    std::printf("exact ........ %5d  %6.2f %%\n", counts.Exact, share(counts.Exact));
    std::printf("glued ........ %5d  %6.2f %%\n", counts.Glued, share(counts.Glued));
    std::printf("split ........ %5d  %6.2f %%\n", counts.Split, share(counts.Split));
    std::printf("misread ...... %5d  %6.2f %%\n", counts.Misread, share(counts.Misread));
    std::printf("exact but for misread characters: %.2f %%\n", share(counts.Words - counts.Glued - counts.Split));
    return 0;
}
