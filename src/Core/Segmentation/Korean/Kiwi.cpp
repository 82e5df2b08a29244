/*
 * Runs Korean analysis through C functions looked up at run time instead of linked. The
 * constructor goes from verified library to function table to open analyzer, and Dispose closes
 * the analyzer before it unloads the library. Analyze passes the text and a fixed option record to
 * the library, then copies forms, tags and positions out of the result before that is closed. The
 * function pointers stay set after Dispose, so a null m_analyzer is what marks the binding as
 * closed.
 */
#include "Core/Segmentation/Korean/Kiwi.h"

#include "Core/Segmentation/Korean/KiwiLibraryConfig.h"
#include "Core/Segmentation/Korean/NativeLibraryErrors.h"
#include "Core/Segmentation/Korean/VerifiedLibrary.h"
#include "Platform/Exceptions.h"

#include <cstring>

namespace Lexiwand::Core::Segmentation::Korean {

// The library's C functions, as it exports them.
struct Kiwi::Api {
    void* (*Init)(const char* modelPath, int numThreads, int options, int dialects) = nullptr;
    int (*Close)(void* analyzer) = nullptr;
    void* (*AnalyzeW)(void* analyzer, const char16_t* text, int topN, KiwiAnalyzeOption option, const void* pretokenized) = nullptr;
    int (*ResWordNum)(void* result, int index) = nullptr;
    const char16_t* (*ResFormW)(void* result, int index, int number) = nullptr;
    const char* (*ResTag)(void* result, int index, int number) = nullptr;
    int (*ResPosition)(void* result, int index, int number) = nullptr;
    int (*ResLength)(void* result, int index, int number) = nullptr;
    int (*ResClose)(void* result) = nullptr;
    const char* (*Error)() = nullptr;
    const char* (*Version)() = nullptr;
};

namespace {
constexpr int kThreads = 1;
constexpr int kBuildOptions = 15;
constexpr int kDialects = 0;
constexpr int kTopN = 1;

// Function is deduced from the table field, so nothing compares its signature with the real
// export; the two must be matched by hand.
template <typename Function>
void Bind(const VerifiedLibrary& library, const char* name, Function& target) {
    target = reinterpret_cast<Function>(library.Resolve(name));
}

// Copying bytes avoids the alignment and aliasing rules a cast pointer would have to meet. The
// caller keeps offset plus size inside Bytes: the last float takes bytes 40 to 43 of 48.
template <typename T>
void Put(KiwiAnalyzeOption& option, size_t offset, T value) {
    std::memcpy(option.Bytes.data() + offset, &value, sizeof value);
}
}  // namespace

KiwiAnalyzeOption Kiwi::MakeOptions() {
    KiwiAnalyzeOption option;
    Put<int32_t>(option, 0, 0x0081003F);
    Put<float>(option, 24, 3.0f);
    Put<float>(option, 40, 2.5f);
    return option;
}

Kiwi::Kiwi(const QString& libraryPath, const QString& modelFolder, const QString& expectedSha256) : m_api(std::make_unique<Api>()) {
    if (expectedSha256.isEmpty()) throw LibraryLoadError(KiwiLibraryConfig::MissingMessage());
    m_library = std::make_unique<VerifiedLibrary>(libraryPath, expectedSha256);
    // From here on a failure destroys m_library, which unloads it again.
    ResolveExports();
    const char* version = m_api->Version();
    // Copied into a QString, so the text stays readable after Dispose has unloaded the library.
    m_version = version ? QString::fromUtf8(version) : QString();
    const QByteArray path = modelFolder.toUtf8();  // QByteArray keeps a terminating zero byte
    // Opened last, since the destructor does not run when a constructor throws: a throw after a
    // successful Init would leave the analyzer unclosed.
    m_analyzer = m_api->Init(path.constData(), kThreads, kBuildOptions, kDialects);
    if (!m_analyzer) throw Platform::InvalidData(QStringLiteral("Kiwi could not open the model: ") + LibraryError());
}

Kiwi::~Kiwi() {
    try {
        Dispose();
    } catch (...) {
        // The loader keeps the library; nothing more can be done at destruction.
    }
}

void Kiwi::ResolveExports() {
    Api& api = *m_api;
    Bind(*m_library, "kiwi_init", api.Init);
    Bind(*m_library, "kiwi_close", api.Close);
    Bind(*m_library, "kiwi_analyze_w", api.AnalyzeW);
    Bind(*m_library, "kiwi_res_word_num", api.ResWordNum);
    Bind(*m_library, "kiwi_res_form_w", api.ResFormW);
    Bind(*m_library, "kiwi_res_tag", api.ResTag);
    Bind(*m_library, "kiwi_res_position", api.ResPosition);
    Bind(*m_library, "kiwi_res_length", api.ResLength);
    Bind(*m_library, "kiwi_res_close", api.ResClose);
    Bind(*m_library, "kiwi_error", api.Error);
    Bind(*m_library, "kiwi_version", api.Version);
}

QString Kiwi::LibraryError() const {
    const char* error = m_api->Error();
    return error ? QString::fromUtf8(error) : QStringLiteral("unknown error");
}

std::vector<KiwiMorpheme> Kiwi::Analyze(const QString& text) {
    if (!m_analyzer) throw Platform::ObjectDisposed(QStringLiteral("The Kiwi analyzer is disposed."));
    const KiwiAnalyzeOption option = MakeOptions();
    // utf16() is zero-terminated (a lone U+0000 for the empty text) and stays put while `text` lives.
    const auto* units = reinterpret_cast<const char16_t*>(text.utf16());
    void* result = m_api->AnalyzeW(m_analyzer, units, kTopN, option, nullptr);
    if (!result) throw Platform::InvalidOperation(QStringLiteral("Kiwi analysis failed: ") + LibraryError());

    // Closes the result on the early return, on the normal return and when a copy below throws.
    struct CloseResult {
        const Api& api;
        void* result;
        ~CloseResult() { api.ResClose(result); }
    } closeResult{*m_api, result};
    const int count = m_api->ResWordNum(result, 0);
    std::vector<KiwiMorpheme> morphemes;
    // Also catches a negative count, which the cast below would turn into a huge reserve: -1
    // becomes the largest size_t.
    if (count < 1) return morphemes;
    morphemes.reserve(static_cast<size_t>(count));
    for (int number = 0; number < count; ++number) {
        const char16_t* form = m_api->ResFormW(result, 0, number);
        const char* tag = m_api->ResTag(result, 0, number);
        morphemes.push_back(KiwiMorpheme{form ? QString::fromUtf16(form) : QString(),
                                         tag ? QString::fromUtf8(tag) : QString(),
                                         m_api->ResPosition(result, 0, number), m_api->ResLength(result, 0, number)});
    }
    return morphemes;
}

void Kiwi::Dispose() {
    // Close is code inside the library, so it runs before Unload. The pointer is cleared first, so
    // a second Dispose skips this step.
    if (m_analyzer) m_api->Close(std::exchange(m_analyzer, nullptr));
    if (m_library) {
        // When this throws, m_library stays set, and a later Dispose tries the unload again
        // without closing the analyzer twice.
        m_library->Unload();
        m_library.reset();
    }
}

}  // namespace Lexiwand::Core::Segmentation::Korean
