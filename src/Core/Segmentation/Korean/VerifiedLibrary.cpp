/*
 * Loads a shared library only when its contents match an expected SHA-256 digest. The file is read
 * into memory once, hashed, copied into a sealed anonymous file and loaded from there through its
 * /proc/self/fd name, so the bytes checked are the bytes loaded even if the file on disk changes
 * meanwhile. The object owns the loader handle and the descriptor of that copy, and Resolve works
 * only until Unload succeeds.
 */
#include "Core/Segmentation/Korean/VerifiedLibrary.h"

#include "Core/Segmentation/Korean/NativeLibraryErrors.h"
#include "Platform/Exceptions.h"
#include "Platform/FileSystem.h"

#include <QCryptographicHash>
#include <QFile>
#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Lexiwand::Core::Segmentation::Korean {

namespace {
// Far above any real build of the library; stops a runaway read of a wrong file.
constexpr qsizetype kMaxLibraryBytes = 1024LL * 1024 * 1024;

// Sole owner of a descriptor, closing it on every exit, exceptions included. Release hands the
// number to the caller, who must then close it.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return m_fd; }
    int Release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

// dlerror clears its message on reading, so this must be called once per failure; calls that may
// fail are preceded by a dlerror that drops any stale text.
QString LoaderError() {
    const char* text = ::dlerror();
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("unknown error");
}

QByteArray ReadWhole(const QString& path) {
    Descriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    if (file.Get() < 0) Platform::ThrowForErrno(errno, QStringLiteral("Cannot open the library '%1'").arg(path));
    struct stat status {};
    if (::fstat(file.Get(), &status) != 0) Platform::ThrowForErrno(errno, QStringLiteral("Cannot read '%1'").arg(path));
    // Checked on the open descriptor, not the path, so the answer concerns the very file that is
    // read next.
    if (!S_ISREG(status.st_mode)) throw LibraryLoadError(QStringLiteral("'%1' is not a regular file.").arg(path));
    QByteArray bytes;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t count = ::read(file.Get(), buffer, sizeof buffer);
        // A signal can interrupt a read before it delivers data; that is no failure, so the read
        // is repeated.
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) Platform::ThrowForErrno(errno, QStringLiteral("Cannot read '%1'").arg(path));
        if (count == 0) return bytes;
        // Tested before appending, so the buffer never grows past the limit, even if the file
        // grows while being read.
        if (bytes.size() + count > kMaxLibraryBytes) throw LibraryLoadError(QStringLiteral("'%1' is too large for a library.").arg(path));
        bytes.append(buffer, count);
    }
}

// A sealed anonymous file holding `bytes`: nobody can change it after this returns.
int SealedCopy(const QByteArray& bytes, const QString& name) {
    // Without MFD_ALLOW_SEALING the kernel refuses the seals added below.
    Descriptor memory(::memfd_create(QFile::encodeName(name).constData(), MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (memory.Get() < 0) Platform::ThrowForErrno(errno, QStringLiteral("Cannot make a private copy of '%1'").arg(name));
    // write may accept fewer bytes than asked, so the loop continues from the count written so
    // far.
    for (qsizetype written = 0; written < bytes.size();) {
        const ssize_t count = ::write(memory.Get(), bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) Platform::ThrowForErrno(errno, QStringLiteral("Cannot make a private copy of '%1'").arg(name));
        written += count;
    }
    // Sealing has to follow the last write. F_SEAL_SEAL fixes the set of seals itself.
    if (::fcntl(memory.Get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0)
        Platform::ThrowForErrno(errno, QStringLiteral("Cannot seal the private copy of '%1'").arg(name));
    return memory.Release();
}

// The name resolves only while the descriptor is open in this process.
QByteArray LoaderPath(int memoryFile) { return "/proc/self/fd/" + QByteArray::number(memoryFile); }
}  // namespace

QString VerifiedLibrary::Sha256Of(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

bool VerifiedLibrary::IsDigest(const QString& text) {
    if (text.size() != 64) return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    });
}

// The digest's format is checked first, so an empty or malformed setting fails before the file is
// touched.
VerifiedLibrary::VerifiedLibrary(const QString& path, const QString& expectedSha256) : m_path(path) {
    if (!IsDigest(expectedSha256))
        throw LibraryLoadError(QStringLiteral("'%1' is not loaded: the expected SHA-256 digest is not 64 hexadecimal digits.").arg(path));
    const QByteArray bytes = ReadWhole(path);
    const QString actual = Sha256Of(bytes);
    // toHex produces lower-case digits, so the configured digest is lowered to match either case.
    if (actual != expectedSha256.toLower())
        throw LibraryLoadError(
            QStringLiteral("'%1' is not loaded: its SHA-256 digest %2 differs from the expected one.").arg(path, actual));

    Descriptor memory(SealedCopy(bytes, path.mid(path.lastIndexOf(u'/') + 1)));
    ::dlerror();
    // RTLD_NOW makes unresolved functions fail here instead of at their first call; RTLD_LOCAL
    // keeps the library's symbols out of the lookup for libraries loaded later.
    m_handle = ::dlopen(LoaderPath(memory.Get()).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) throw LibraryLoadError(QStringLiteral("Cannot load '%1': %2").arg(path, LoaderError()));
    // Ownership moves only after loading succeeded; until then an exception lets `memory` close
    // the copy, since the destructor of a half-built object does not run.
    m_memoryFile = memory.Release();
}

VerifiedLibrary::~VerifiedLibrary() {
    try {
        Unload();
    } catch (...) {
        // The loader keeps the library; nothing more can be done at destruction.
    }
}

void* VerifiedLibrary::Resolve(const char* name) const {
    if (!m_handle) throw Platform::ObjectDisposed(QStringLiteral("The library '%1' is unloaded.").arg(m_path));
    ::dlerror();
    void* address = ::dlsym(m_handle, name);
    if (!address)
        throw EntryPointNotFound(QStringLiteral("Unable to find an entry point named '%1' in '%2'.")
                                     .arg(QString::fromLatin1(name), m_path));
    return address;
}

// Repeated calls do nothing. If dlclose fails, the handle stays set, so Resolve still works and a
// later call tries again.
void VerifiedLibrary::Unload() {
    if (!m_handle) return;
    ::dlerror();
    if (::dlclose(m_handle) != 0)
        throw Platform::InvalidOperation(QStringLiteral("Cannot unload '%1': %2").arg(m_path, LoaderError()));
    m_handle = nullptr;
    // The loader knows the library by its /proc/self/fd name. While it stays resident (the loader
    // may keep a library), that descriptor stays open, so a later library never gets the same name
    // and is mistaken for this one.
    if (void* resident = ::dlopen(LoaderPath(m_memoryFile).constData(), RTLD_LAZY | RTLD_NOLOAD)) {
        ::dlclose(resident);
        // The probe's own reference was just given back by dlclose. Forgetting the number without
        // closing it keeps the descriptor occupied for the rest of the process.
        m_memoryFile = -1;
        return;
    }
    ::close(std::exchange(m_memoryFile, -1));
}

}  // namespace Lexiwand::Core::Segmentation::Korean
