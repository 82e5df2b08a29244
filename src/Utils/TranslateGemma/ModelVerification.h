#pragma once
// Proof that a model folder's files are the configured ones, kept in the folder's ".verified"
// file: per file its size, modification time, inode, status change time and SHA-256 digest. A
// download records each file it checked; loading accepts a file whose size, times and inode still
// match its record (an edit changes the status change time, which user space cannot set back) and whose recorded
// digest is the configured one, and hashes any other file once (then records it). A file that
// does not match fails the load: a swapped or damaged file never reaches the runtime.

#include "Platform/CancellationToken.h"
#include "Utils/TranslateGemma/TranslateGemmaManifest.h"

namespace Lexiwand::Utils::TranslateGemma {

class ModelVerification {
public:
    static constexpr const char* kStampFile = ".verified";

    // Records `fileName` in the folder's stamp as having `digest` (raw 32 bytes).
    static void Record(const QString& folder, const QString& fileName, const QByteArray& digest);
    // Throws InvalidData naming the first file that is missing or differs; OperationCanceled.
    static void Verify(const QString& folder, const TranslateGemmaManifest::Files& expected,
                       const Platform::CancellationToken& token = {});
    // SHA-256 of a file, read in large blocks; checks the token between blocks.
    static QByteArray Sha256Of(const QString& path, const Platform::CancellationToken& token = {});
};

}  // namespace Lexiwand::Utils::TranslateGemma
