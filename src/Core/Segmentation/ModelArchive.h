#pragma once
// A downloaded model archive (ZIP), opened for reading. Lists its entries on opening and copies any
// entry's content to a file on request. Used on one thread at a time (the unpacking thread).

#include "Core/Segmentation/ModelArchiveEntry.h"

#include <QString>
#include <vector>

struct archive;
class QFileDevice;

namespace Lexiwand::Core::Segmentation {

// How much one archive may unpack: a damaged or hostile pack must not fill the disk.
struct ModelArchiveLimits {
    int64_t MaxEntryBytes = int64_t(2) << 30;  // the largest real entry (a Sudachi dictionary) is ~250 MB
    int64_t MaxTotalBytes = int64_t(4) << 30;
};

class ModelArchive {
public:
    // Opens and lists the archive. Throws FileNotFound for a missing file and InvalidData for a
    // file that is not a readable ZIP archive or declares an entry over the limit.
    explicit ModelArchive(QString path, ModelArchiveLimits limits = {});
    ~ModelArchive();
    ModelArchive(const ModelArchive&) = delete;
    ModelArchive& operator=(const ModelArchive&) = delete;

    const QString& Path() const { return m_path; }
    // Every entry, in the archive's order.
    const std::vector<ModelArchiveEntry>& Entries() const { return m_entries; }

    // Writes the content of a File entry to `out` (open for writing). Throws InvalidData when the
    // entry's data cannot be read (damaged or encrypted), holds more or fewer bytes than it declares,
    // or passes the entry or total limit (as soon as it does), and IoError when writing fails.
    void CopyTo(const ModelArchiveEntry& entry, QFileDevice& out);

private:
    // Positions the reader at the header of entry `index`, reopening when it is already past it.
    void SeekTo(int index);
    void Open();
    void Close();
    [[noreturn]] void Fail(const QString& what) const;

    QString m_path;
    ModelArchiveLimits m_limits;
    int64_t m_totalWritten = 0;
    std::vector<ModelArchiveEntry> m_entries;
    struct archive* m_reader = nullptr;
    int m_next = 0;  // index of the entry whose header the reader reads next
};

}  // namespace Lexiwand::Core::Segmentation
