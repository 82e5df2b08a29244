#pragma once
// The binding to Kiwi, the Korean morphological analyzer, whose native library comes with the
// downloaded Korean pack ("libkiwi.so" beside the "model" folder). Opening verifies the library's
// SHA-256 digest, loads it, resolves its eleven C functions and opens one analyzer on the model;
// each Analyze runs one analysis and copies the best result's morphemes.
//
// Not thread-safe: the owner serialises Analyze and Dispose (the Korean analyzer service does so
// under its lock). A result handle never outlives the Analyze call that created it.

#include "Core/Segmentation/Korean/KiwiAnalyzeOption.h"
#include "Core/Segmentation/Korean/KiwiMorpheme.h"

#include <QString>
#include <memory>
#include <vector>

namespace Lexiwand::Core::Segmentation::Korean {

class VerifiedLibrary;

class Kiwi {
public:
    // Verifies `libraryPath` against `expectedSha256` (see VerifiedLibrary), loads it and opens an
    // analyzer on `modelFolder`. Throws LibraryLoadError when no digest is configured (empty), when
    // it does not match or the loader refuses the library; FileNotFound when the file is missing;
    // EntryPointNotFound when an export is missing; InvalidData "Kiwi could not open the model: …"
    // when the library rejects the model. A failed construction leaves nothing loaded.
    Kiwi(const QString& libraryPath, const QString& modelFolder, const QString& expectedSha256);
    ~Kiwi();
    Kiwi(const Kiwi&) = delete;
    Kiwi& operator=(const Kiwi&) = delete;

    // The morphemes of the best analysis of `text`, in the library's order; empty when it reports
    // none. Throws ObjectDisposed after Dispose and InvalidOperation "Kiwi analysis failed: …" when
    // the library fails (the binding stays open).
    std::vector<KiwiMorpheme> Analyze(const QString& text);

    // Closes the analyzer and unloads the library; nothing the second time. Throws
    // InvalidOperation when the loader refuses to unload (the library then stays referenced).
    void Dispose();

    // The library's version text; empty when it gives none.
    const QString& Version() const { return m_version; }

    // The record passed to every analysis: 48 zero bytes but for the flag word 0x0081003F at
    // offset 0, 3.0f at offset 24 and 2.5f at offset 40 (native byte order).
    static KiwiAnalyzeOption MakeOptions();

private:
    struct Api;
    void ResolveExports();
    // The library's last error text, or "unknown error" when it gives none.
    QString LibraryError() const;

    std::unique_ptr<VerifiedLibrary> m_library;
    std::unique_ptr<Api> m_api;
    void* m_analyzer = nullptr;
    QString m_version;
};

}  // namespace Lexiwand::Core::Segmentation::Korean
