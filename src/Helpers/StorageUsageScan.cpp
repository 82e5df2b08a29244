/*
 * Adds up allocated disk space per category by walking folders through descriptors. Measure lists
 * the top of the local folder once, sums the trees of the folders it knows by name, and puts what
 * remains under Other. TreeSizeImpl opens a tree's root and TreeSizeAt recurses, opening each
 * subfolder relative to its parent's descriptor. One Walk serves a whole measurement, so its entry
 * count carries over from tree to tree, and a cancellation is an exception that closes the open
 * folders on its way out. Sums gathers the results.
 */
#include "Helpers/StorageUsageScan.h"

#include "Platform/Exceptions.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>

namespace Lexiwand::Helpers {

namespace {
constexpr int kCancelCheckEvery = 1024;

// Passed by reference through the recursion; a copy per subtree would restart the count and put
// off the cancellation check.
struct Walk {
    const Platform::CancellationToken& token;
    int64_t entries = 0;
    void Tick() {
        // The first check comes at entry 1024, so a smaller scan finishes even with a cancelled
        // token. 1000 entries in one tree and 24 in the next also reach it.
        if (++entries % kCancelCheckEvery == 0) token.ThrowIfCancellationRequested();
    }
};

// Lists the names in a folder opened relative to `parent` without following a final link.
std::vector<std::string> NamesIn(int folderFd) {
    std::vector<std::string> names;
    // fdopendir takes over the descriptor it is given and closedir closes it. Handing over a
    // duplicate keeps folderFd open for the caller's fstatat and openat.
    const int dupFd = ::dup(folderFd);
    if (dupFd < 0) return names;
    DIR* dir = ::fdopendir(dupFd);
    if (!dir) {
        ::close(dupFd);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        // Copied because the next readdir may overwrite the entry.
        const std::string name = entry->d_name;
        // Following "." would recurse without end, and ".." would climb out of the tree.
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

int64_t TreeSizeAt(int folderFd, Walk& walk) {
    int64_t total = 0;
    // Names first, then the folder handle is the only one kept open while descending.
    for (const std::string& name : NamesIn(folderFd)) {
        walk.Tick();
        struct stat info {};
        if (::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        // Added before the folder test, so a subfolder counts its own blocks as well as its
        // content. 16 blocks give 8192 bytes.
        total += int64_t(info.st_blocks) * 512;
        if (!S_ISDIR(info.st_mode)) continue;
        // O_NOFOLLOW also covers an entry replaced by a link after fstatat: the open fails and
        // only the size already added stays.
        const int child = ::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0) continue;
        // A cancellation unwinds through here at each level, and each level closes its own child
        // before passing it on.
        try {
            total += TreeSizeAt(child, walk);
        } catch (...) {
            ::close(child);
            throw;
        }
        ::close(child);
    }
    return total;
}

int OpenFolder(const QString& path) {
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

int64_t TreeSizeImpl(const QString& folder, Walk& walk) {
    const int fd = OpenFolder(folder);
    if (fd < 0) return 0;
    try {
        const int64_t size = TreeSizeAt(fd, walk);
        ::close(fd);
        return size;
    } catch (...) {
        ::close(fd);
        throw;
    }
}

struct TopEntry {
    QString name;
    bool folder;
    int64_t ownBytes;
};

// The direct entries of a folder, links not followed (a link is a file of its own size).
std::vector<TopEntry> EntriesOf(const QString& path) {
    std::vector<TopEntry> entries;
    const int fd = OpenFolder(path);
    if (fd < 0) return entries;
    for (const std::string& name : NamesIn(fd)) {
        struct stat info {};
        if (::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        entries.push_back({QFile::decodeName(name.c_str()), S_ISDIR(info.st_mode), int64_t(info.st_blocks) * 512});
    }
    ::close(fd);
    return entries;
}

// Keeps the categories in the order they were first added.
class Sums {
public:
    void Add(StorageCategory category, int64_t bytes) {
        for (auto& entry : m_entries)
            if (entry.Category == category) {
                entry.Bytes += bytes;
                return;
            }
        m_entries.push_back({category, bytes});
    }
    std::vector<StorageUsageEntry> Take() { return std::move(m_entries); }

private:
    std::vector<StorageUsageEntry> m_entries;
};

// Measure's last pass skips these names because they have their own categories. A folder given a
// category there must be listed here too, or it is counted again as Other.
bool IsKnownTopLevel(const QString& name) {
    static const QString known[] = {QStringLiteral("models"),    QStringLiteral("content"),
                                    QStringLiteral("portable"),  QStringLiteral("resources"),
                                    QStringLiteral("anki_crops"), QStringLiteral("EBWebView")};
    for (const QString& candidate : known)
        if (name.compare(candidate, Qt::CaseInsensitive) == 0) return true;
    return false;
}
}  // namespace

QString StorageCategoryName(StorageCategory category) {
    switch (category) {
    case StorageCategory::TranslationModel: return QStringLiteral("TranslationModel");
    case StorageCategory::LanguagePacks: return QStringLiteral("LanguagePacks");
    case StorageCategory::OfflineDictionaries: return QStringLiteral("OfflineDictionaries");
    case StorageCategory::App: return QStringLiteral("App");
    case StorageCategory::Screenshots: return QStringLiteral("Screenshots");
    case StorageCategory::Audio: return QStringLiteral("Audio");
    case StorageCategory::Temporary: return QStringLiteral("Temporary");
    case StorageCategory::Other: return QStringLiteral("Other");
    }
    // Reached only by a value outside the enum, which is shown as its number.
    return QString::number(int(category));
}

QString StorageUsageEntry::ToString() const {
    return QStringLiteral("StorageUsageEntry { Category = %1, Bytes = %2 }").arg(StorageCategoryName(Category)).arg(Bytes);
}

StorageUsageScan::StorageUsageScan(QString localFolder, QString temporaryFolder, QString installedFolder)
    : m_local(std::move(localFolder)), m_temporary(std::move(temporaryFolder)), m_installed(std::move(installedFolder)) {}

int64_t StorageUsageScan::TreeSize(const QString& folder, const Platform::CancellationToken& token) {
    Walk walk{token};
    return TreeSizeImpl(folder, walk);
}

// Expects a bare extension without a dot: "JPG" gives Screenshots, "opus" gives Audio and "pdf"
// gives Other.
StorageCategory StorageUsageScan::MediaCategory(const QString& name) {
    const QString lower = name.toLower();
    for (const char* image : {"bmp", "gif", "jpg", "jpeg", "png", "webp"})
        if (lower == QLatin1String(image)) return StorageCategory::Screenshots;
    for (const char* audio : {"mp3", "m4a", "ogg", "wav", "opus"})
        if (lower == QLatin1String(audio)) return StorageCategory::Audio;
    return StorageCategory::Other;
}

std::vector<StorageUsageEntry> StorageUsageScan::Measure(const Platform::CancellationToken& token) const {
    Walk walk{token};
    Sums sums;
    const auto under = [&](const QString& name) { return m_local + QLatin1Char('/') + name; };
    // Top-level folders are found by name ignoring case, as the known set is compared.
    const std::vector<TopEntry> top = EntriesOf(m_local);
    const auto folderNamed = [&](const QString& name) -> QString {
        // Yields the spelling found on disk, so "Models" is opened as "Models" on a case-sensitive
        // file system. With no match the plain name is returned; opening it fails and it counts 0.
        for (const TopEntry& entry : top)
            if (entry.folder && entry.name.compare(name, Qt::CaseInsensitive) == 0) return under(entry.name);
        return under(name);
    };

    for (const TopEntry& model : EntriesOf(folderNamed(QStringLiteral("models")))) {
        if (!model.folder) continue;
        const bool translation = model.name.compare(QLatin1String("translategemma-4b"), Qt::CaseInsensitive) == 0;
        sums.Add(translation ? StorageCategory::TranslationModel : StorageCategory::LanguagePacks,
                 TreeSizeImpl(folderNamed(QStringLiteral("models")) + QLatin1Char('/') + model.name, walk));
    }
    // From here to Temporary the sums are added even when zero, so these categories are in every
    // result. TranslationModel, LanguagePacks and Audio appear only when a matching subfolder
    // exists.
    sums.Add(StorageCategory::OfflineDictionaries, TreeSizeImpl(folderNamed(QStringLiteral("content")), walk) +
                                                       TreeSizeImpl(folderNamed(QStringLiteral("portable")), walk));
    sums.Add(StorageCategory::App, TreeSizeImpl(m_installed, walk));
    sums.Add(StorageCategory::Screenshots, TreeSizeImpl(folderNamed(QStringLiteral("anki_crops")), walk));
    sums.Add(StorageCategory::Temporary,
             TreeSizeImpl(m_temporary, walk) + TreeSizeImpl(folderNamed(QStringLiteral("EBWebView")), walk));
    const QString resources = folderNamed(QStringLiteral("resources"));
    for (const TopEntry& media : EntriesOf(resources)) {
        if (!media.folder) continue;
        sums.Add(MediaCategory(media.name), TreeSizeImpl(resources + QLatin1Char('/') + media.name, walk));
    }
    for (const TopEntry& entry : top) {
        if (IsKnownTopLevel(entry.name)) continue;
        const QString path = under(entry.name);
        // The temporary folder may lie inside the local one; it is counted once, as Temporary.
        if (path == m_temporary) continue;
        // A file or link takes the size read with the listing, since TreeSizeImpl gives 0 for
        // anything that is not a folder.
        sums.Add(StorageCategory::Other, entry.folder ? TreeSizeImpl(path, walk) : entry.ownBytes);
    }
    return sums.Take();
}

}  // namespace Lexiwand::Helpers
