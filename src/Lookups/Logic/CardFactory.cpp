/*
 * Builds a saved-word card from a lookup: the text fields first, then a screenshot with the word
 * highlighted. BuildFromLookup merges the first vendor answer, the first translator answer and the
 * local word analysis, preferring the vendor's display form, headword and reading when they are
 * not empty. The picture is drawn on a copy of the captured frame on a pool thread, encoded as
 * JPEG and written to the temporary folder under a "temp_" name that the temporary-file sweep also
 * matches. All pictures share one scratch buffer, under a lock that is tried and never waited for.
 */
#include "Lookups/Logic/CardFactory.h"

#include "Components/HighlightedText.h"
#include "Core/SavedWords/Models/GrammarTerms.h"
#include "Core/SavedWords/Models/LanguageTags.h"
#include "Helpers/Numeric.h"
#include "Helpers/PackageHelper.h"
#include "Lookups/Logic/HtmlTags.h"
#include "Lookups/Models/TranslatorData.h"
#include "Platform/Tasks.h"
#include "OCR/Capture/ScreenshotJpeg.h"
#include "Platform/Exceptions.h"
#include "Platform/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QRectF>
#include <QUuid>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <mutex>

namespace Lexiwand::Lookups::Logic {

namespace {

bool InRange(char16_t unit, char16_t first, char16_t last) { return unit >= first && unit <= last; }

// The copy a picture is drawn on. Fresh memory is slow to touch on first use (several ms a MB), so
// one frame-sized buffer is kept for the next picture; a picture made while another holds it gets
// its own.
struct ScratchFrame {
    // Guards `image` from the copy until the encoder has finished reading it.
    std::mutex lock;
    cv::Mat image;
};

ScratchFrame& Scratch() {
    static ScratchFrame scratch;
    return scratch;
}

using Core::SavedWords::Models::Card;
using Core::SavedWords::Models::CardPtr;
using Core::SavedWords::Models::GrammarTerms;
using Core::SavedWords::Models::Resource;
using Core::SavedWords::Models::ResourceKind;
namespace Gateway = Utils::Gateway;

// Turns empty text into an absent value, so the card does not store empty strings as answers.
std::optional<QString> NonEmpty(const QString& text) {
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// Builds one key per value by putting the prefix before the enum member's name; an empty list
// gives an empty list.
template <typename Enum>
QStringList Keys(const char* prefix, const QList<Enum>& values) {
    QStringList keys;
    for (Enum value : values) keys << QString::fromLatin1(prefix) + Gateway::EnumMemberName(value);
    return keys;
}

// Copies the vendor's answer onto a card whose analysis fields are already set. Part of speech,
// gender, level and synonyms are written only when the answer has them.
void FillFromVendor(Card& card, const Models::LexinookData& vendor) {
    const Gateway::LexinookResponse& answer = vendor.LexinookResponse;
    card.DefinitionLanguageTag = NonEmpty(vendor.DefinitionLanguageTag);
    card.Definition = NonEmpty(answer.Definition);
    card.WordTranslation = NonEmpty(answer.Translation);
    card.Ipa = answer.Ipa;
    card.Transliteration = answer.Transliteration;
    card.Article = answer.Article;
    card.Forms = answer.Forms;
    // A list of one, so the same key builder serves single values; the separator never appears.
    if (answer.PartOfSpeech) card.PartOfSpeech = Keys("PartOfSpeech_", QList{*answer.PartOfSpeech}).join(QStringLiteral(", "));
    if (answer.Gender) card.Gender = Keys("GrammaticalGender_", QList{*answer.Gender}).join(QStringLiteral(", "));
    if (answer.CefrLevel) card.CefrLevel = Gateway::EnumMemberName(*answer.CefrLevel);
    if (answer.Synonyms && !answer.Synonyms->isEmpty()) card.Synonyms = answer.Synonyms->join(QStringLiteral(", "));
    // An inflection from the local analysis wins, which is why BuildFromLookup sets that one
    // before calling here.
    if (!card.Inflection) card.Inflection = GrammarTerms::Join(Keys("InflectionValue_", answer.Inflection));
    card.UsageLabels = GrammarTerms::Join(Keys("UsageLabel_", answer.Labels));
    card.Parts = Gateway::LexinookPart::ToCardText(answer.Parts);
}

}  // namespace

// Writes the picture first and describes it afterwards, so a failed write throws and no resource
// points at a missing file.
Resource CardFactory::CreateImageResource(const cv::Mat& frame, const QString& languageTag,
                                          const OCR::Models::OcrWordContext& wordContext, double scale) {
    Resource resource;
    // Only the bare file name is stored; whoever opens it must add the temporary folder.
    resource.Filename = WriteHighlightedScreenshot(frame, HighlightRect(wordContext.TrimmedWordViewBoxRect, scale),
                                                   Helpers::PackageHelper::TemporaryFolderPath());
    resource.ResourceType = int32_t(ResourceKind::Screenshot);
    resource.LanguageTag = languageTag;
    const cv::Rect& context = wordContext.ContextBoundingRect;
    // Copied as it is, without the scale that the word's box goes through above.
    resource.ContextRect = QRectF(context.x, context.y, context.width, context.height);
    return resource;
}

// The parameters are taken by value because the coroutine suspends while the picture is made: its
// own copies stay alive, whereas references to the caller's objects might not.
Platform::Task<CardPtr> CardFactory::BuildFromLookup(QString originalWord, OCR::Models::OcrWordContext wordContext,
                                                     std::shared_ptr<const Models::CaptureContext> capture,
                                                     std::vector<Entry> entries, Platform::CancellationToken token) {
    // Points into `entries` and is set together with `vendor`, so a non-null vendor implies a
    // non-null entry.
    const Entry* vendorEntry = nullptr;
    std::shared_ptr<const Models::LexinookData> vendor;
    std::shared_ptr<const Models::TranslatorData> translator;
    for (const Entry& entry : entries) {
        // The first entry of each kind wins; later ones of the same kind are ignored.
        if (!vendor)
            if ((vendor = std::dynamic_pointer_cast<const Models::LexinookData>(entry.Data))) vendorEntry = &entry;
        if (!translator) translator = std::dynamic_pointer_cast<const Models::TranslatorData>(entry.Data);
    }
    const std::optional<OCR::Models::WordAnalysis>& analysisValue = wordContext.Word.Analysis();
    const OCR::Models::WordAnalysis* analysis = analysisValue ? &*analysisValue : nullptr;
    const Gateway::LexinookResponse* answer = vendor ? &vendor->LexinookResponse : nullptr;

    auto card = std::make_shared<Card>();
    // Set before the language, because LanguageTagFor tests the script of this final form and not
    // of the word passed in.
    card->OriginalWord = answer && !answer->DisplayForm.isEmpty() ? answer->DisplayForm : originalWord;
    card->LanguageTag = LanguageTagFor(vendor.get(), analysis, card->OriginalWord,
                                       capture ? capture->OcrLanguageTag() : QString());
    if (capture) {
        card->ExecutableName = capture->Executable();
        card->WindowTitle = capture->WindowTitle();
    }
    card->LongContextHtml = RemoveSpanTags(wordContext.ContextHtml);
    if (wordContext.ContextReadingHtml) card->ContextReading = RemoveSpanTags(*wordContext.ContextReadingHtml);
    // An empty headword counts as no answer and falls back to the analysis; the reading below
    // follows the same rule.
    if (answer && !answer->Headword.isEmpty())
        card->DictionaryForm = answer->Headword;
    else if (analysis)
        card->DictionaryForm = NonEmpty(analysis->DictionaryForm);
    if (answer && answer->Reading && !answer->Reading->isEmpty())
        card->Reading = answer->Reading;
    else if (analysis)
        card->Reading = NonEmpty(analysis->DictionaryFormReading);
    if (analysis) {
        QStringList keys;
        for (OCR::Models::GrammarFeature feature : *analysis->Grammar) keys << GrammarTerms::Key(analysis->Language, feature);
        // Must come before FillFromVendor, which keeps an inflection that is already there.
        card->Inflection = GrammarTerms::Join(keys);
    }
    if (vendor) {
        FillFromVendor(*card, *vendor);
        card->Explanation = NonEmpty(vendorEntry->Explanation);
    }
    if (translator) {
        card->ContextTranslation = NonEmpty(Components::HighlightedText::TranslationForCard(translator->TranslationHtml));
        card->TranslationLanguageTag = NonEmpty(translator->TranslationLanguageTag);
    }
    std::optional<Resource> headwordAudio = vendorEntry ? vendorEntry->HeadwordAudio : std::nullopt;
    // The last check on this side before the costly part; the pool job checks again, so one
    // cancelled while queued writes no file.
    token.ThrowIfCancellationRequested();

    if (capture) {
        const QString language = capture->OcrLanguageTag();
        const double scale = capture->DpiScale();
        // Encoding and disk work run on the pool, and the job holds its own copies, including a
        // share in the capture. It yields no value when the frame is gone.
        std::optional<Resource> picture = co_await Platform::RunOnPool([capture, language, wordContext, scale, token] {
            token.ThrowIfCancellationRequested();
            // The session may have moved on and dropped its frame: then the card has no picture.
            const std::optional<cv::Mat> frame = capture->TryShareMat();
            if (!frame || frame->empty()) return std::optional<Resource>();
            return std::optional<Resource>(CreateImageResource(*frame, language, wordContext, scale));
        });
        if (picture) card->SetResource(std::move(*picture));
    }
    if (headwordAudio) card->SetResource(headwordAudio->Detached());
    co_return card;
}

// One matching character is enough. Ideographs count for both "ja" and "zh", so a word written
// only in them passes under either. The language must be the bare two-letter code; every other
// language gives false.
bool CardFactory::IsInOwnScript(const QString& word, const QString& language) {
    const auto any = [&](auto inScript) {
        return std::any_of(word.begin(), word.end(), [&](QChar c) { return inScript(char16_t(c.unicode())); });
    };
    if (language == u"ja")
        return any([](char16_t u) { return InRange(u, 0x3040, 0x30FF) || InRange(u, 0x4E00, 0x9FFF); });
    if (language == u"zh") return any([](char16_t u) { return InRange(u, 0x4E00, 0x9FFF); });
    // The precomposed Hangul syllables.
    if (language == u"ko") return any([](char16_t u) { return InRange(u, 0xAC00, 0xD7A3); });
    return false;
}

// Tries the sources in order: the vendor's tag, the analysis language if its surface is in that
// language's script, the screen's reading language, and finally "und" for undetermined.
QString CardFactory::LanguageTagFor(const Models::LexinookData* vendor, const OCR::Models::WordAnalysis* analysis,
                                    const QString& word, const QString& ocrLanguageTag) {
    if (vendor && !vendor->LexinookResponse.LanguageTag.isEmpty()) return vendor->LexinookResponse.LanguageTag;
    // Only "ja", "zh" and "ko" can pass this test, so an analysis in another language falls
    // through to the screen's language.
    if (analysis && IsInOwnScript(analysis->Surface, analysis->Language)) return analysis->Language;
    // Offline dictionaries name no language: the one the screen was read in is the best guess,
    // except for Latin letters read under a CJK language.
    if (!ocrLanguageTag.isEmpty()) {
        const QString written = Core::SavedWords::Models::LanguageTags::ToWrittenLanguageTag(ocrLanguageTag);
        const bool cjk = written == u"ja" || written.startsWith(u"zh") || written == u"ko";
        // Cuts "zh-Hant" to "zh", the form that IsInOwnScript compares with.
        const QString language = written.left(2);
        // A Japanese screen with the word "menu" gets no tag here and ends as "und"; under a
        // language outside these three the tag is taken without a script test.
        if (!cjk || IsInOwnScript(word, language)) return written;
    }
    return QStringLiteral("und");
}

// Scales the word's box to frame pixels: at 1.5, a box at (100, 40) sized 60 by 20 becomes (150,
// 60) sized 90 by 30. Huge values saturate instead of overflowing, and DrawHighlight clips the
// result.
cv::Rect CardFactory::HighlightRect(const cv::Rect2f& viewBox, double scale) {
    const auto toInt = [scale](float value) { return Helpers::SaturatingCast<int>(double(value) * scale); };
    return {toInt(viewBox.x), toInt(viewBox.y), toInt(viewBox.width), toInt(viewBox.height)};
}

// Fills the shape from two crossing bands and four corner circles. The colour is written, not
// blended, except at the smoothed circle edges, so overlapping parts do not add up.
void CardFactory::DrawRoundedRectangle(cv::Mat& image, const cv::Rect& rect, const cv::Scalar& colour) {
    const int x = rect.x, y = rect.y, w = rect.width, h = rect.height;
    // A quarter of the height, but no more than half the shorter side and at least 1. For 80 by 40
    // the radius is 10, giving bands of 80 by 20 and 60 by 40.
    const int r = std::max(1, std::min(int(h * 0.25), std::min(w, h) / 2));
    if (w < 2 * r || h < 2 * r) {
        // A 1-pixel side has no room for corners (the bands below would get a negative size).
        cv::rectangle(image, rect, colour, cv::FILLED, cv::LINE_8);
        return;
    }
    cv::rectangle(image, cv::Rect(x, y + r, w, h - 2 * r), colour, cv::FILLED, cv::LINE_8);
    cv::rectangle(image, cv::Rect(x + r, y, w - 2 * r, h), colour, cv::FILLED, cv::LINE_8);
    for (const cv::Point centre : {cv::Point(x + r, y + r), cv::Point(x + w - r, y + r), cv::Point(x + r, y + h - r),
                                   cv::Point(x + w - r, y + h - r)})
        cv::circle(image, centre, r, colour, cv::FILLED, cv::LINE_AA);
}

// Tints the word yellow in place, choosing the method by how bright the area is. A box wholly
// outside the image, or with no area, draws nothing.
void CardFactory::DrawHighlight(cv::Mat& image, const cv::Rect& rect) {
    // Computed in 64 bits: a saturated width plus x must not wrap around.
    const int64_t left = std::max<int64_t>(rect.x, 0), top = std::max<int64_t>(rect.y, 0);
    // The box is clipped to the image: x = -10 with width 50 leaves columns 0 to 39. The submatrix
    // below must lie inside the image or OpenCV throws.
    const int64_t right = std::min<int64_t>(int64_t(rect.x) + rect.width, image.cols);
    const int64_t bottom = std::min<int64_t>(int64_t(rect.y) + rect.height, image.rows);
    if (right - left <= 0 || bottom - top <= 0) return;
    const cv::Rect clipped(int(left), int(top), int(right - left), int(bottom - top));

    // A view and not a copy: the add and multiply below write straight into the image.
    cv::Mat region = image(clipped);
    const cv::Scalar mean = cv::mean(region);
    // The weights follow the blue, green, red channel order.
    const double luminance = 0.114 * mean[0] + 0.587 * mean[1] + 0.299 * mean[2];
    const cv::Rect whole(0, 0, clipped.width, clipped.height);
    if (luminance < 128) {
        // Zero everywhere outside the rounded shape, so adding leaves the corners as they were.
        cv::Mat overlay(region.size(), region.type(), cv::Scalar(0, 0, 0, 0));
        DrawRoundedRectangle(overlay, whole, cv::Scalar(0, 100, 100, 0));
        // Raises green and red by 100, saturating at 255: a dark pixel (20, 20, 20) becomes (20,
        // 120, 120), and light text stays readable.
        cv::add(region, overlay, region);
    } else {
        // 255 is the neutral factor here, since the product is divided by 255; pixels outside the
        // shape keep their values.
        cv::Mat overlay(region.size(), region.type(), cv::Scalar(255, 255, 255, 255));
        DrawRoundedRectangle(overlay, whole, cv::Scalar(0, 255, 255, 255));
        // Removes blue and keeps the rest: (240, 240, 240) becomes (0, 240, 240), while black text
        // stays black.
        cv::multiply(region, overlay, region, 1.0 / 255);
    }
}

// Returns the new file's name without its folder. Throws when the picture cannot be written, after
// trying to remove the partial file.
QString CardFactory::WriteHighlightedScreenshot(const cv::Mat& frame, const cv::Rect& highlight, const QString& folder) {
    std::vector<unsigned char> jpeg;
    {
        ScratchFrame& scratch = Scratch();
        // Never waits: if another picture holds the buffer, this one allocates `own` instead.
        std::unique_lock lock(scratch.lock, std::try_to_lock);
        cv::Mat own;
        cv::Mat& copy = lock.owns_lock() ? scratch.image : own;
        // Reallocates only when size or type differs, so frames of the same size reuse the memory.
        // Drawing on the copy leaves the shared frame untouched.
        frame.copyTo(copy);
        DrawHighlight(copy, highlight);
        jpeg = OCR::Capture::ScreenshotJpeg::Encode(copy);
    }
    // A fresh UUID keeps names from colliding, and the prefix lets the sweep find both this file
    // and its ".part".
    const QString name = QStringLiteral("temp_") + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".jpg");
    const QString path = QDir(folder).filePath(name);
    const QString part = path + QStringLiteral(".part");
    try {
        // The result is not checked: a folder that could not be made shows up as a failed open.
        QDir().mkpath(folder);
        // A temporary picture: the rename guards against a half-written file, no sync needed.
        QFile file(part);
        // A short write or failed flush, as on a full disk, counts as failure, so a truncated
        // picture never gets the final name.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(reinterpret_cast<const char*>(jpeg.data()), qint64(jpeg.size())) != qint64(jpeg.size()) ||
            !file.flush())
            throw Platform::IoError(QStringLiteral("Cannot write %1: %2").arg(part, file.errorString()));
        file.close();
        Platform::FileSystem::Default().Replace(part, path);
    } catch (...) {
        // A failed removal is swallowed so that the rethrow below reports the original error.
        try {
            Platform::FileSystem::Default().Remove(part);
        } catch (...) {
        }
        throw;
    }
    return name;
}

}  // namespace Lexiwand::Lookups::Logic
