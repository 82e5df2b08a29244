#pragma once
// A native library loaded only after its bytes match an expected SHA-256 digest. The file is read
// once; the digest is taken of those bytes in memory, which are then copied into a sealed anonymous
// file (memfd) and loaded from there, so a file swapped or rewritten after the check can never be
// what gets loaded.
//
// Not thread-safe: the owner serialises Resolve and Unload.

#include <QString>

namespace Lexiwand::Core::Segmentation::Korean {

class VerifiedLibrary {
public:
    // Loads the library at `path` when its SHA-256 equals `expectedSha256` (64 hexadecimal digits,
    // either case). Throws FileNotFound when the file is missing, IoError when it cannot be read,
    // LibraryLoadError when the digest is malformed or differs, or when the loader refuses the bytes.
    VerifiedLibrary(const QString& path, const QString& expectedSha256);
    // Unloads; a refusal is ignored here.
    ~VerifiedLibrary();
    VerifiedLibrary(const VerifiedLibrary&) = delete;
    VerifiedLibrary& operator=(const VerifiedLibrary&) = delete;

    // The address of the exported symbol `name`. Throws EntryPointNotFound when there is none,
    // ObjectDisposed after Unload.
    void* Resolve(const char* name) const;

    // Unloads the library; nothing when already unloaded. Throws InvalidOperation, staying loaded,
    // when the loader refuses.
    void Unload();
    bool IsLoaded() const { return m_handle != nullptr; }

    // Lower-case hexadecimal SHA-256 of `bytes`.
    static QString Sha256Of(const QByteArray& bytes);
    // Whether `text` is a SHA-256 digest written as 64 hexadecimal digits.
    static bool IsDigest(const QString& text);

private:
    QString m_path;
    void* m_handle = nullptr;
    int m_memoryFile = -1;  // the sealed copy that was loaded; kept open while loaded
};

}  // namespace Lexiwand::Core::Segmentation::Korean
