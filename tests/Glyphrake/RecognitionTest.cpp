// CTC decoding, character lists, batching and the recognizer's fall-backs, on hand-made tensors and
// fake sessions.
#include "FakeSessions.h"

#include "Glyphrake/CTCLabelDecoder.h"
#include "Glyphrake/CancellationFlag.h"
#include "Glyphrake/TextRecognizer.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>

using namespace Glyphrake;
using namespace GlyphrakeTesting;

namespace {

// blank, a, b, 1, 2, 日, 本, ש, ל, ם, space
const std::vector<std::u16string> kKeys{u"blank", u"a", u"b", u"1", u"2", u"日", u"本", u"ש", u"ל", u"ם", u" "};

// One decoded row, unpacked from the decoder's batch results so that tests can name its parts.
struct Decoded {
    std::u16string Text;
    float Score;
    WordInfo Info;
};

// Decodes a single row of class indices, one per time step, where an index is a position in kKeys
// and 0 is the blank. Tests that look at text or word splits leave `probs` out and get 0.9 at
// every step.
Decoded DecodeOne(const std::vector<int64_t>& indices, std::vector<float> probs = {}) {
    if (probs.empty()) probs.assign(indices.size(), 0.9f);
    const CTCLabelDecoder decoder(kKeys);
    // The decoder gets bare pointers and takes the row length from the step count, so `probs` must
    // hold as many values as `indices`.
    auto [texts, infos] = decoder.Decode(indices.data(), probs.data(), 1, static_cast<int64_t>(indices.size()), true,
                                         nullptr, 1.0f);
    return {texts[0].first, texts[0].second, infos[0]};
}

std::u16string Join(const std::vector<std::u16string>& chars) {
    std::u16string text;
    for (const auto& c : chars) text += c;
    return text;
}

// Binary mode keeps a BOM and "\r\n" byte for byte on every platform. The unnamed stream closes at
// the end of its statement, so the content is on disk before the path is returned.
std::string WriteFile(const QTemporaryDir& dir, const char* name, const std::string& content) {
    const std::string path = dir.filePath(QString::fromUtf8(name)).toStdString();
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

}  // namespace

TEST(CtcDecode, RepeatsBlanksAndScores) {
    struct Case {
        const char* name;
        std::vector<int64_t> indices;
        std::u16string text;
    } cases[] = {
        {"a blank between repeats emits twice", {1, 1, 0, 1}, u"aa"},
        {"repeats without a blank emit once", {1, 1, 1}, u"a"},
        {"blanks only", {0, 0, 0}, u""},
        {"leading and trailing blanks", {0, 2, 0, 0, 3, 3, 0}, u"b1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeOne(c.indices).Text, c.text);
    }
    // With no character emitted there is nothing to average; the score must be a plain 0, not the
    // NaN of 0 / 0.
    const Decoded empty = DecodeOne({0, 0});
    EXPECT_EQ(empty.Score, 0);
    EXPECT_TRUE(empty.Info.Empty());
    // Rounding comes before averaging: 0.700006 becomes 0.70001, the mean with 0.8 is 0.750005,
    // and that rounds to 0.75001. Unrounded inputs would average 0.750003 and give 0.75. The
    // blank's 0.1 counts in neither the mean nor CharScores.
    const Decoded scored = DecodeOne({1, 0, 2}, {0.8f, 0.1f, 0.700006f});
    EXPECT_FLOAT_EQ(scored.Score, 0.75001f) << "mean of the per-character probabilities rounded to 5 decimals";
    EXPECT_EQ(scored.Info.CharScores, (std::vector<float>{0.8f, 0.70001f}));
    // kKeys has 11 entries, so 10 (the space) is the last valid index and 11 the first invalid
    // one.
    EXPECT_THROW(DecodeOne({11}), ModelError) << "an index outside the character list";
}

TEST(CtcDecode, WordsSplitAtSpacesScriptsAndGaps) {
    // "ab 12" at steps 3, 5, 7, 9, 11: the gap limit is 5, the space closes the first word.
    const Decoded words = DecodeOne({0, 0, 0, 1, 0, 2, 0, 10, 0, 3, 0, 4});
    EXPECT_EQ(words.Text, u"ab 12");
    ASSERT_EQ(words.Info.WordChars.size(), 2u);
    EXPECT_EQ(Join(words.Info.WordChars[0]), u"ab");
    EXPECT_EQ(Join(words.Info.WordChars[1]), u"12");
    // Columns are time steps counted from the start of the row, not of the word. The space at step
    // 7 belongs to neither word.
    EXPECT_EQ(words.Info.WordColumns[1], (std::vector<int32_t>{9, 11}));
    EXPECT_EQ(words.Info.WordTypes, (std::vector<WordType>{WordType::EnNum, WordType::EnNum}));

    // Two kanji then Latin letters: a new word where the script changes.
    const Decoded mixed = DecodeOne({5, 0, 6, 0, 1, 0, 2, 0, 1});
    // Neighbouring characters are all two steps apart here, so distance cannot cause the split;
    // the change of script alone does.
    ASSERT_EQ(mixed.Info.WordChars.size(), 2u);
    EXPECT_EQ(Join(mixed.Info.WordChars[0]), u"日本");
    EXPECT_EQ(mixed.Info.WordTypes[0], WordType::EastAsian);
    EXPECT_EQ(Join(mixed.Info.WordChars[1]), u"aba");

    // Steps 0, 2, 4 then a jump of 30 (limit: median 2 x 2.5 -> 5): a new word without a space.
    std::vector<int64_t> far(40, 0);
    // The distances between characters are 2, 2, 30 and 2. The median stays 2 despite the jump,
    // whereas a mean of 9 would put the limit at 22.5.
    far[0] = 1, far[2] = 2, far[4] = 1, far[34] = 2, far[36] = 1;
    const Decoded gap = DecodeOne(far);
    ASSERT_EQ(gap.Info.WordChars.size(), 2u);
    EXPECT_EQ(Join(gap.Info.WordChars[1]), u"ba");
    EXPECT_FLOAT_EQ(gap.Info.ContentColumns, 40) << "ratio 1 of max ratio 1 covers all steps";
}

TEST(CtcDecode, RightToLeftTextIsReversedWithItsWords) {
    // Model order is visual (left to right): ם ל ש, a space, then ב-less "ל ש".
    const Decoded rtl = DecodeOne({9, 0, 8, 0, 7, 0, 10, 0, 8, 0, 7});
    EXPECT_EQ(rtl.Text, u"של שלם");
    ASSERT_EQ(rtl.Info.WordChars.size(), 2u);
    EXPECT_EQ(Join(rtl.Info.WordChars[0]), u"של") << "the first word in reading order, its characters reversed";
    // Each column moves with its character, so it still points at the right place in the crop. The
    // shin was read at step 10 and the lamed at step 8, hence shrinking columns within a
    // right-to-left word.
    EXPECT_EQ(rtl.Info.WordColumns[0], (std::vector<int32_t>{10, 8}));
    EXPECT_EQ(Join(rtl.Info.WordChars[1]), u"שלם");
}

TEST(CtcDecode, KeysFileLines) {
    QTemporaryDir dir;
    // The literal is split after \xBF because "a" is itself a hex digit and would be read as part
    // of the escape.
    const std::string path = WriteFile(dir, "keys.txt", "\xEF\xBB\xBF" "a\r\nb\n\xE6\x97\xA5\n");
    EXPECT_EQ(TextRecognizer::LoadKeys(path), (std::vector<std::u16string>{u"blank", u"a", u"b", u"日", u" "}))
        << "BOM and carriage returns stripped, no entry after the final newline";
    // Two lines plus the added blank and space make four entries; a last line without a newline
    // still counts.
    EXPECT_EQ(TextRecognizer::LoadKeys(WriteFile(dir, "two.txt", "x\ny")).size(), 4u);
    EXPECT_THROW(TextRecognizer::LoadKeys(dir.filePath("missing.txt").toStdString()), FileNotFoundError);
}

// Runs the recognizer on fake sessions. Tests adjust m_factory first and then call MakeRecognizer,
// since InitModel already creates a session.
class RecognizerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With the blank in front and the space at the end, these keys get indices 1 to 4 in a
        // list of six.
        m_keys = WriteFile(m_dir, "keys.txt", "a\nb\n1\n2\n");
        m_factory->MakeCpu = [this](const std::string&) {
            auto session = std::make_unique<FakeRecognitionSession>();
            m_session = session.get();
            session->Decide = [](int64_t batch, int64_t steps, std::vector<int64_t>& idx) {
                // Each row emits one character that tells its position within its batch, so the
                // texts reveal how crops were ordered. The count starts again at "a" in every
                // batch.
                for (int64_t b = 0; b < batch; ++b) idx[b * steps] = 1 + b % 4;  // "a", "b", "1", "2"
            };
            return session;
        };
    }

    std::unique_ptr<TextRecognizer> MakeRecognizer() {
        auto recognizer = std::make_unique<TextRecognizer>(std::make_shared<ModelLoader>(m_factory, m_sink));
        recognizer->InitModel("rec.onnx", m_keys);
        return recognizer;
    }

    // `ratio` is width over height. The default height of 40 differs from the model's 48, so
    // widths get scaled: ratio 2 is 80 x 40 here and 96 x 48 at the input.
    static cv::Mat Crop(float ratio, int height = 40) {
        return cv::Mat(height, static_cast<int>(ratio * height), CV_8UC3, cv::Scalar(255, 255, 255));
    }

    QTemporaryDir m_dir;
    std::string m_keys;
    std::shared_ptr<FakeFactory> m_factory = std::make_shared<FakeFactory>();
    std::shared_ptr<RecordingSink> m_sink = std::make_shared<RecordingSink>();
    // Not owned: points into the session most recently made by MakeCpu, so read it only while the
    // recognizer holding that session is alive.
    FakeRecognitionSession* m_session = nullptr;
};

TEST_F(RecognizerTest, BatchesCropsOfSimilarWidth) {
    auto recognizer = MakeRecognizer();
    // Sorted by ratio, the second, fourth and third crops become rows 0, 1 and 2 ("a", "b", "1");
    // the first crop is row 0 of its own batch and reads "a" again.
    const RecognitionOutput out =
        recognizer->Recognize({Crop(2.1f), Crop(1.0f), Crop(2.0f), Crop(1.5f)}, false, ICancellation::None());
    ASSERT_EQ(m_session->InputShapes.size(), 2u);
    EXPECT_EQ(m_session->InputShapes[0], (std::vector<int64_t>{3, 3, 48, 96})) << "1, 1.5 and 2.0 (not above 2 x 1)";
    // The crop is 84 x 40, which scales to a width of 100.8, cut to 100.
    EXPECT_EQ(m_session->InputShapes[1], (std::vector<int64_t>{1, 3, 48, 100})) << "2.1 starts a new batch";
    // Batch order is by ratio; results come back in crop order.
    EXPECT_EQ(out.Texts, (std::vector<std::u16string>{u"a", u"a", u"1", u"b"}));
    EXPECT_TRUE(out.HasResult);
    EXPECT_TRUE(out.WordInfos[0].Empty()) << "no word data asked for";
}

TEST_F(RecognizerTest, WidthLimitsAndEmptyCrops) {
    auto recognizer = MakeRecognizer();
    recognizer->Recognize({Crop(0.5f)}, true, ICancellation::None());
    EXPECT_EQ(m_session->InputShapes.back()[3], 32) << "24 rounded up to the minimum";
    recognizer->Recognize({Crop(40.0f, 10)}, true, ICancellation::None());
    EXPECT_EQ(m_session->InputShapes.back()[3], 1920) << "a single wide crop is never refused";
    // The empty crop keeps its slot in the results but takes no row in the batch: the real crop
    // reads "a", the text of row 0.
    const RecognitionOutput out = recognizer->Recognize({cv::Mat(), Crop(1.0f)}, true, ICancellation::None());
    EXPECT_EQ(out.Texts, (std::vector<std::u16string>{u"", u"a"})) << "an empty crop reads as nothing";
    EXPECT_EQ(out.Scores[0], 0);
    EXPECT_FALSE(recognizer->Recognize({}, true, ICancellation::None()).HasResult);
}

TEST_F(RecognizerTest, BudgetSplitsLargeBatches) {
    auto recognizer = MakeRecognizer();
    // 3 x 48 x 960 = 138,240 elements per crop of ratio 20: seven fit under 1,000,000.
    std::vector<cv::Mat> crops(10, Crop(20.0f, 20));
    recognizer->Recognize(crops, false, ICancellation::None());
    // Equal ratios leave the budget as the sole reason to split: seven crops make 967,680
    // elements, an eighth would make 1,105,920.
    ASSERT_EQ(m_session->InputShapes.size(), 2u);
    EXPECT_EQ(m_session->InputShapes[0][0], 7);
    EXPECT_EQ(m_session->InputShapes[1][0], 3);
}

TEST_F(RecognizerTest, KeysThatDoNotFitTheModelFailAtInit) {
    m_factory->MakeCpu = [](const std::string&) {
        struct Softmax final : IInferenceSession {
            std::vector<std::string> InputNames() const override { return {"x"}; }
            std::vector<std::string> OutputNames() const override { return {"softmax"}; }
            // Batch and step counts are dynamic (-1), but the class count is fixed at 6625. The
            // key list has six entries, so the mismatch shows from the shape alone, before any
            // run.
            std::vector<int64_t> OutputShape(size_t) const override { return {-1, -1, 6625}; }
            std::vector<Ort::Value> Run(const Ort::RunOptions&, const std::string&, Ort::Value&,
                                        const std::vector<std::string>&) override {
                return {};
            }
        };
        return std::make_unique<Softmax>();
    };
    TextRecognizer recognizer(std::make_shared<ModelLoader>(m_factory));
    try {
        recognizer.InitModel("rec.onnx", m_keys);
        FAIL() << "expected a model error";
    } catch (const ModelError& e) {
        // The message has to name the model, the keys file and the class count, so that a wrong
        // pairing can be traced from the log line.
        EXPECT_NE(std::string(e.what()).find("rec.onnx"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(m_keys), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("6625"), std::string::npos) << e.what();
    }
}

TEST_F(RecognizerTest, GpuFailureMovesToTheCpuForGood) {
    m_factory->Adapters = {Gpu(0, 8, true)};
    m_factory->MakeGpu = [this](const std::string& path) {
        // Calls the MakeCpu hook directly, which leaves no "cpu:" entry in Calls; the one expected
        // below comes from the real fallback.
        return std::make_unique<FailingSession>(m_factory->MakeCpu(path), 1);
    };
    auto recognizer = MakeRecognizer();
    EXPECT_TRUE(recognizer->IsGpu());
    EXPECT_EQ(m_sink->Tags["ocr_ep"], "dml");
    const RecognitionOutput out = recognizer->Recognize({Crop(1.0f)}, false, ICancellation::None());
    EXPECT_EQ(out.Texts[0], u"a") << "the call still succeeds, on the CPU";
    EXPECT_FALSE(recognizer->IsGpu());
    EXPECT_EQ(m_factory->Calls, (std::vector<std::string>{"gpu:rec.onnx", "gpu:rec.onnx", "cpu:rec.onnx"}))
        << "a fresh GPU session is tried once before the CPU";
    // Two GPU sessions failed, yet the move to the CPU is reported once.
    ASSERT_EQ(m_sink->Events.size(), 1u);
    EXPECT_EQ(m_sink->Events[0], "Ocr.GpuFallback.Recognition: device removed");
    EXPECT_EQ(m_sink->Tags["ocr_ep"], "cpu");
    recognizer->Recognize({Crop(1.0f)}, false, ICancellation::None());
    EXPECT_EQ(m_factory->Calls.size(), 3u) << "later calls no longer touch the GPU";
}

TEST_F(RecognizerTest, CancellationStopsTheRunAndIsNotAGpuFailure) {
    m_factory->Adapters = {Gpu(0, 8, true)};
    CancellationFlag flag;
    // Cancels while "running" and fails as a terminated run does.
    struct CancellingSession final : IInferenceSession {
        CancellationFlag* Flag;
        std::vector<std::string> InputNames() const override { return {"x"}; }
        std::vector<std::string> OutputNames() const override { return {"ctc_indices", "ctc_probs"}; }
        std::vector<int64_t> OutputShape(size_t) const override { return {-1, -1}; }
        std::vector<Ort::Value> Run(const Ort::RunOptions&, const std::string&, Ort::Value&,
                                    const std::vector<std::string>&) override {
            Flag->Cancel();
            throw ModelError("Exiting due to terminate flag being set to true.");
        }
    };
    m_factory->MakeGpu = [&](const std::string&) {
        auto s = std::make_unique<CancellingSession>();
        s->Flag = &flag;
        return s;
    };
    auto recognizer = MakeRecognizer();
    EXPECT_THROW(recognizer->Recognize({Crop(1.0f)}, false, flag), OperationCanceledError);
    EXPECT_TRUE(recognizer->IsGpu()) << "a cancelled run is no reason to leave the GPU";
    EXPECT_TRUE(m_sink->Events.empty());

    CancellationFlag before;
    before.Cancel();
    // A flag set before the call must end it without creating another session.
    const size_t calls = m_factory->Calls.size();
    EXPECT_THROW(recognizer->Recognize({Crop(1.0f)}, false, before), OperationCanceledError);
    EXPECT_EQ(m_factory->Calls.size(), calls);
}
