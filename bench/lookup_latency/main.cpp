// lookup_latency: how long one lookup takes, from the screen to the dictionary article. Run under
// xvfb-run with a 1920x1080x24 screen. It shows 我们在图书馆学习中文 in a window of its own, points at
// 图书馆 with XTest and, 30 times 500 ms apart, runs the stages a lookup runs: capture of the
// monitor (shared memory), OCR of a window around the pointer (as the program runs it), Chinese word
// analysis of the line, CC-CEDICT article of the word under the pointer. Each stage is stamped with CLOCK_MONOTONIC. The first
// lookup after loading (cold) is reported apart. The peers do the same job with programs:
// ImageMagick's import, tesseract -l chi_sim and sdcv.
//
// Then the whole program: lexiwand (next to this program's build folder, or LEXIWAND_BUILD_DIR) runs
// with LEXIWAND_TRACE=lookup on a private data folder holding CC-CEDICT and the models; the benchmark
// presses Alt+Q with XTest 30 times 500 ms apart over the same word and reads the program's stage
// stamps (CLOCK_MONOTONIC, on its standard error) from the press to the card painted with its
// entries. The first press comes 1 s after the program's hotkeys listen; whether the program's
// background warm-up (stamp "warmed") had ended by then is printed, and the cold press by stage.
// Its last line reads "lookup latency: median N ms, p90 N ms, cold N ms" for the program.

#include "Core/Dictionaries/Engine/ArticleHtmlRenderer.h"
#include "Core/Dictionaries/Engine/DictionaryEngine.h"
#include "Core/Segmentation/AnalyzerModel.h"
#include "Core/Segmentation/WordAnalyzers.h"
#include "Glyphrake/Glyphrake.h"
#include "OCR/Capture/XShmScreenshot.h"
#include "Platform/SettingsContainer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QTemporaryDir>
#include <QUrl>
#include <QThread>
#include <QWindow>
#include <algorithm>
#include <map>
#include <optional>
#include <cstdio>
#include <ctime>
#include <opencv2/imgproc.hpp>
#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace Lexiwand;

namespace {
const QString kSentence = QStringLiteral("我们在图书馆学习中文");
const QString kWord = QStringLiteral("图书馆");
constexpr int kRuns = 30;
constexpr int kSpacingMs = 500;

double NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, static_cast<size_t>(p * (values.size() - 1) + 0.5));
    return values[index];
}

void Pump(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
}

struct Stamps {
    double Capture = 0, Ocr = 0, Analysis = 0, Article = 0;
    double Total() const { return Capture + Ocr + Analysis + Article; }
    bool Found = false;
    QString Word;
};

// The pipeline's stages, each of them the one the program calls.
class Lookup {
public:
    Lookup(const QRect& monitor, const QString& testData)
        : m_capture(monitor), m_dictionaries(testData + QStringLiteral("/dictionaries")) {
        Glyphrake::GlyphrakeOptions options = Glyphrake::GlyphrakeOptions::Default();
        const std::string models = (testData + QStringLiteral("/ocr")).toStdString();
        options.DetModelPath = models + "/ch_PP-OCRv4_det_infer.onnx";
        options.RecModelPath = models + "/ch_PP-OCRv4_rec_infer.onnx";
        options.KeysPath = models + "/ppocr_keys_v1.txt";
        m_ocr.Init(options);
        m_reader = m_dictionaries.Open(QStringLiteral("cedict"));
        m_analyzer = Core::Segmentation::WordAnalyzers::ForLanguage(QStringLiteral("zh"));
    }

    Stamps Run(QPoint pointer) {
        Stamps stamps;
        double t = NowMs();
        const cv::Mat screen = m_capture.Capture();
        stamps.Capture = NowMs() - t;

        t = NowMs();
        // The BGRA capture as it is, as the program hands it over.
        const Glyphrake::OcrResult result = m_ocr.DetectAroundPoint(screen, cv::Point(pointer.x(), pointer.y()));
        stamps.Ocr = NowMs() - t;

        t = NowMs();
        const Glyphrake::OcrLine* line = LineAt(result, pointer);
        QString text;
        int index = -1;
        if (line) {
            text = QString::fromStdU16String(line->Text);
            index = CharacterAt(*line, pointer);
        }
        QString word;
        if (auto words = m_analyzer->Analyze(text))
            for (const auto& w : *words)
                if (w.Begin <= index && index < w.End) word = w.Analysis.DictionaryForm;
        stamps.Analysis = NowMs() - t;

        t = NowMs();
        if (!word.isEmpty())
            if (auto article = m_reader->GetArticle(word))
                stamps.Found = Core::Dictionaries::Engine::ArticleHtmlRenderer::Render(*article, QStringLiteral("cedict"))
                                   .contains(QStringLiteral("library"));
        stamps.Article = NowMs() - t;
        stamps.Word = word;
        return stamps;
    }

private:
    static const Glyphrake::OcrLine* LineAt(const Glyphrake::OcrResult& result, QPoint p) {
        for (const auto& line : result.Lines) {
            const cv::Rect box = cv::boundingRect(std::vector<cv::Point2f>(line.Points.begin(), line.Points.end()));
            if (box.contains(cv::Point(p.x(), p.y()))) return &line;
        }
        return result.Lines.empty() ? nullptr : &result.Lines.front();
    }
    // The text index under the pointer: by the character boxes when they add up to the line,
    // otherwise by the pointer's share of the line's width.
    static int CharacterAt(const Glyphrake::OcrLine& line, QPoint p) {
        int offset = 0;
        for (const auto& word : line.Words) {
            const cv::Rect box = cv::boundingRect(std::vector<cv::Point2f>(word.Points.begin(), word.Points.end()));
            if (box.x <= p.x() && p.x() < box.x + box.width) return offset;
            offset += static_cast<int>(word.Text.size());
        }
        const cv::Rect box = cv::boundingRect(std::vector<cv::Point2f>(line.Points.begin(), line.Points.end()));
        const double share = box.width > 0 ? double(p.x() - box.x) / box.width : 0;
        return std::clamp(static_cast<int>(share * line.Text.size()), 0, static_cast<int>(line.Text.size()) - 1);
    }

    OCR::Capture::XShmScreenshot m_capture;
    Glyphrake::Glyphrake m_ocr;
    Core::Dictionaries::Engine::DictionaryEngine m_dictionaries;
    Core::Dictionaries::Engine::DictionaryEngine::ReaderPtr m_reader;
    Core::Segmentation::IWordAnalyzer* m_analyzer = nullptr;
};

// import + tesseract + sdcv for the same screen and word, in milliseconds.
double PeerOnce(const QString& folder, const QString& stardict, QString* recognised) {
    const double t = NowMs();
    const QString png = folder + QStringLiteral("/screen.png");
    QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), png});
    QProcess tesseract;
    tesseract.start(QStringLiteral("tesseract"), {png, QStringLiteral("-"), QStringLiteral("-l"), QStringLiteral("chi_sim")});
    tesseract.waitForFinished(60000);
    *recognised = QString::fromUtf8(tesseract.readAllStandardOutput()).simplified();
    QProcess sdcv;
    sdcv.start(QStringLiteral("sdcv"), {QStringLiteral("-n"), QStringLiteral("--data-dir"), stardict, kWord});
    sdcv.waitForFinished(60000);
    return NowMs() - t;
}

// One lookup through the program, in milliseconds since the XTest press, by stage.
struct ProgramLookup {
    std::map<std::string, double> At;  // stage → ms after the press
    double Stage(const char* to, const char* from) const {
        const auto a = At.find(to), b = At.find(from);
        return a != At.end() && b != At.end() ? a->second - b->second : -1;
    }
    double Total() const { return At.count("painted") ? At.at("painted") : -1; }
};

class TracedProgram {
public:
    explicit TracedProgram(const QString& testData) {
        const QString local = m_home.path() + QStringLiteral("/Lexiwand");
        QDir(local).mkpath(QStringLiteral("content"));
        QDir(local).mkpath(QStringLiteral("models"));
        QDir(local).mkpath(QStringLiteral("Settings"));
        QFile::link(testData + QStringLiteral("/dictionaries/cedict"), local + QStringLiteral("/content/cedict"));
        QFile::link(testData + QStringLiteral("/chinese/model"), local + QStringLiteral("/models/chinese"));
        QFile::link(testData + QStringLiteral("/ocr"), local + QStringLiteral("/models/ocr"));
        QFile list(local + QStringLiteral("/dictionaries.json"));
        if (list.open(QIODevice::WriteOnly))
            list.write(R"([{"Identifier":"cedict","IsEnabled":true,"IsReady":true,"Custom":null,"Catalog":null}])");
        // Written through the program's own settings store, so the file has the envelope it reads.
        m_settingsFile = local + QStringLiteral("/Settings/ApplicationSettings.json");
        Platform::SettingsContainer settings(m_settingsFile);
        settings.SetValue(QStringLiteral("SkipOnboarding"), true);
        settings.SetValue(QStringLiteral("LexiwandMode"), int32_t{1});
        settings.SetValue(QStringLiteral("SelectedOCRLanguage"), QStringLiteral("zh-CN"));
        QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        environment.insert(QStringLiteral("LEXIWAND_TRACE"), QStringLiteral("lookup"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        m_process.setProcessEnvironment(environment);
        const QString build = qEnvironmentVariableIsSet("LEXIWAND_BUILD_DIR")
                                  ? qEnvironmentVariable("LEXIWAND_BUILD_DIR")
                                  : QCoreApplication::applicationDirPath() + QStringLiteral("/..");
        m_process.start(build + QStringLiteral("/lexiwand"), {QStringLiteral("--autostart")});
    }
    ~TracedProgram() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(15000)) m_process.kill();
        }
    }
    bool Started() { return m_process.waitForStarted(10000); }
    QString Errors() const { return m_errors.right(2000); }
    // Whether the program set the settings file aside as unreadable: it then runs on defaults and
    // the figures would time another lookup.
    bool SettingsRejected() const { return QFile::exists(m_settingsFile + QStringLiteral(".corrupt")); }
    // The words the program's lookups found under the pointer, with how often.
    const std::map<QString, int>& Words() const { return m_words; }

    // Waits for `stage`; its CLOCK_MONOTONIC time in ms, or a negative number after the timeout.
    double WaitFor(const std::string& stage, int timeoutMs) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            if (const auto it = m_stamps.find(stage); it != m_stamps.end()) return it->second;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            m_process.waitForReadyRead(5);
            Read();
        }
        return -1;
    }
    // The time of `stage` if it has been stamped by now, else a negative number.
    double Seen(const std::string& stage) {
        Read();
        const auto it = m_stamps.find(stage);
        return it != m_stamps.end() ? it->second : -1;
    }
    // Forgets the stamps seen so far (a new lookup begins).
    std::map<std::string, double> Take() {
        Read();
        return std::exchange(m_stamps, {});
    }

private:
    void Read() {
        m_buffer += m_process.readAllStandardError();
        int end;
        while ((end = m_buffer.indexOf('\n')) >= 0) {
            const QByteArray line = m_buffer.left(end);
            m_buffer.remove(0, end + 1);
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() == 4 && parts[0] == "lexiwand-trace" && parts[1] == "lookup")
                m_stamps[parts[2].toStdString()] = parts[3].toLongLong() / 1e6;
            else if (parts.size() == 4 && parts[0] == "lexiwand-trace" && parts[1] == "note" && parts[2] == "word")
                ++m_words[QUrl::fromPercentEncoding(parts[3])];
            else
                m_errors += QString::fromUtf8(line) + u'\n';
        }
    }

    QTemporaryDir m_home, m_runtime;
    QString m_settingsFile;
    std::map<QString, int> m_words;
    QProcess m_process;
    QByteArray m_buffer;
    QString m_errors;
    std::map<std::string, double> m_stamps;
};

void Key(Display* display, const std::vector<KeySym>& keys) {
    for (KeySym key : keys) XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), True, CurrentTime);
    for (auto it = keys.rbegin(); it != keys.rend(); ++it)
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, *it), False, CurrentTime);
    XFlush(display);
}

// Presses Alt+Q and waits for the card; the stamps relative to the press, empty when no card came.
std::optional<ProgramLookup> ProgramLookupOnce(TracedProgram& program, Display* display) {
    program.Take();
    const double press = NowMs();
    Key(display, {XK_Alt_L, XK_q});
    if (program.WaitFor("painted", 20000) < 0) return std::nullopt;
    ProgramLookup lookup;
    for (const auto& [stage, at] : program.Take()) lookup.At[stage] = at - press;
    Key(display, {XK_Escape});
    return lookup;
}

void PrintRow(const char* name, const std::vector<double>& values, double budget) {
    std::printf("  %-22s median %7.1f ms   p90 %7.1f ms   budget %5.0f ms\n", name, Percentile(values, 0.5),
                Percentile(values, 0.9), budget);
}
}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fputs("lookup_latency: run it under xvfb-run -a -s \"-screen 0 1920x1080x24\"\n", stderr);
        return 2;
    }
    const QString testData = qEnvironmentVariableIsSet("LEXIWAND_TESTDATA") ? qEnvironmentVariable("LEXIWAND_TESTDATA")
                                                                          : QStringLiteral("/var/cache/lexiwand/testdata");
    // The Chinese model where the analyzer looks for it, in a private data folder.
    QTemporaryDir home;
    QDir(home.path()).mkpath(QStringLiteral("Lexiwand/models"));
    QFile::link(testData + QStringLiteral("/chinese/model"), home.path() + QStringLiteral("/Lexiwand/models/chinese"));
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);

    QLabel label(kSentence);
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(40);
    label.setFont(font);
    label.setStyleSheet(QStringLiteral("background: white; color: black; padding: 20px"));
    label.move(300, 300);
    label.show();
    Pump(500);
    const QFontMetrics metrics(font);
    const int before = metrics.horizontalAdvance(kSentence.left(kSentence.indexOf(kWord)));
    const int wordWidth = metrics.horizontalAdvance(kWord);
    const QPoint pointer = label.mapToGlobal(QPoint(label.contentsRect().left() + 20 + before + wordWidth / 2,
                                                     label.height() / 2));
    Display* display = XOpenDisplay(nullptr);
    XTestFakeMotionEvent(display, -1, pointer.x(), pointer.y(), CurrentTime);
    XFlush(display);
    Pump(200);

    const QRect monitor = QGuiApplication::primaryScreen()->geometry();
    double t = NowMs();
    std::unique_ptr<Lookup> lookup;
    try {
        lookup = std::make_unique<Lookup>(monitor, testData);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lookup_latency: %s\n", e.what());
        return 1;
    }
    const double loadMs = NowMs() - t;
    const Stamps cold = lookup->Run(pointer);

    std::vector<double> capture, ocr, analysis, article, total;
    int found = 0;
    for (int i = 0; i < kRuns; ++i) {
        Pump(kSpacingMs);
        const Stamps s = lookup->Run(pointer);
        capture.push_back(s.Capture);
        ocr.push_back(s.Ocr);
        analysis.push_back(s.Analysis);
        article.push_back(s.Article);
        total.push_back(s.Total());
        found += s.Found ? 1 : 0;
    }

    QTemporaryDir peerFolder;
    std::vector<double> peer;
    QString recognised;
    const QString stardict = testData + QStringLiteral("/dictionaries/cedict-stardict");
    for (int i = 0; i < 3; ++i) peer.push_back(PeerOnce(peerFolder.path(), stardict, &recognised));

    std::printf("lookup of %s under the pointer at %d,%d on a %dx%d screen, %d runs %d ms apart\n",
                qPrintable(kWord), pointer.x(), pointer.y(), monitor.width(), monitor.height(), kRuns, kSpacingMs);
    std::printf("  word found: %s; article with \"library\": %d of %d\n", qPrintable(cold.Word), found, kRuns);
    std::printf("stages called directly (warm):\n");
    PrintRow("capture", capture, 2);
    PrintRow("point OCR", ocr, 60);
    PrintRow("analysis", analysis, 10);
    PrintRow("article", article, 5);
    PrintRow("total", total, 150);
    std::printf("cold: loading %.0f ms, first lookup %.1f ms (capture %.1f, OCR %.1f, analysis %.1f, article %.1f)\n",
                loadMs, cold.Total(), cold.Capture, cold.Ocr, cold.Analysis, cold.Article);
    const double peerMedian = Percentile(peer, 0.5);
    std::printf("peer import + tesseract -l chi_sim + sdcv: median %.0f ms (%zu runs; tesseract read \"%s\")\n",
                peerMedian, peer.size(), qPrintable(recognised.left(40)));
    std::printf("speed-up over the peer: %.1fx (goal >= 10x)\n", peerMedian / Percentile(total, 0.5));
    lookup.reset();

    // The whole program.
    TracedProgram program(testData);
    const double listening = program.Started() ? program.WaitFor("listening", 60000) : -1;
    if (listening < 0) {
        std::fprintf(stderr, "lookup_latency: lexiwand did not start its hotkeys:\n%s\n", qPrintable(program.Errors()));
        return 1;
    }
    if (program.SettingsRejected()) {
        std::fprintf(stderr, "lookup_latency: lexiwand could not read the settings this benchmark wrote (it set them "
                             "aside as .corrupt and runs on defaults), so it would time another lookup\n");
        return 1;
    }
    Pump(1000);  // the keyboard grab is made on the input thread just after
    // The program loads what the first lookup needs in the background after its start.
    const double warmed = program.Seen("warmed");
    XTestFakeMotionEvent(display, -1, pointer.x(), pointer.y(), CurrentTime);
    XFlush(display);
    const std::optional<ProgramLookup> programCold = ProgramLookupOnce(program, display);
    if (!programCold) {
        std::fprintf(stderr, "lookup_latency: no card was painted after the first press:\n%s\n", qPrintable(program.Errors()));
        return 1;
    }
    std::vector<ProgramLookup> runs;
    for (int i = 0; i < kRuns; ++i) {
        Pump(kSpacingMs);
        if (auto run = ProgramLookupOnce(program, display)) runs.push_back(std::move(*run));
    }
    struct Row { const char* Name; const char* To; const char* From; double Budget; };
    const Row rows[] = {{"key to UI", "ui", "press", 2},        {"engine ready", "engine", "ui", 1},
                        {"foreground", "foreground", "engine", 5},
                        {"capture", "capture", "foreground", 2}, {"show", "shown", "capture", 4},
                        {"first frame", "frame", "shown", 12},
                        {"point OCR", "ocr", "shown", 60},       {"analysis", "analysis", "ocr", 10},
                        {"outlines + card", "card", "analysis", 10}, {"lookups", "lookups", "card", 5},
                        {"paint", "painted", "lookups", 20}};
    std::printf("program end to end (XTest press to card painted), %zu of %d lookups painted:\n", runs.size(), kRuns);
    std::vector<double> programTotal;
    for (const ProgramLookup& run : runs) programTotal.push_back(run.Total());
    for (const Row& row : rows) {
        std::vector<double> values;
        for (ProgramLookup run : runs) {
            run.At["press"] = 0;
            if (const double v = run.Stage(row.To, row.From); v >= 0) values.push_back(v);
        }
        PrintRow(row.Name, values, row.Budget);
    }
    PrintRow("total", programTotal, 150);
    QStringList words;
    for (const auto& [word, count] : program.Words()) words << QStringLiteral("%1 (%2x)").arg(word).arg(count);
    std::printf("  the program looked up: %s; settings read as written: %s\n",
                words.isEmpty() ? "nothing" : qPrintable(words.join(QStringLiteral(", "))),
                program.SettingsRejected() ? "NO (.corrupt)" : "yes");
    if (program.SettingsRejected() || program.Words().size() != 1 || !program.Words().count(kWord)) {
        std::fprintf(stderr, "lookup_latency: the program did not look up %s on the intended settings; the ratio "
                             "below compares different lookups\n", qPrintable(kWord));
        XCloseDisplay(display);
        return 1;
    }
    if (warmed >= 0) std::printf("program warm-up ended %.0f ms after its hotkeys were listening\n", warmed - listening);
    else std::printf("program warm-up had not ended at the first press, 1 s after its hotkeys were listening\n");
    std::printf("program cold (first press after start): %.0f ms (", programCold->Total());
    {
        ProgramLookup cold = *programCold;
        cold.At["press"] = 0;
        const char* separator = "";
        for (const Row& row : rows) {
            std::printf("%s%s %.1f", separator, row.Name, cold.Stage(row.To, row.From));
            separator = ", ";
        }
        std::printf(")\n");
    }
    std::printf("program total / stages called directly: %.2f (goal <= 1.3); speed-up over the peer: %.1fx\n",
                Percentile(programTotal, 0.5) / Percentile(total, 0.5), peerMedian / Percentile(programTotal, 0.5));
    std::printf("lookup latency: median %.0f ms, p90 %.0f ms, cold %.0f ms\n", Percentile(programTotal, 0.5),
                Percentile(programTotal, 0.9), programCold->Total());
    XCloseDisplay(display);
    return 0;
}
