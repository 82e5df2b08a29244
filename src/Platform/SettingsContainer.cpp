/*
 * Stores typed settings as tagged JSON entries in one file and keeps a decoded copy in memory,
 * which serves reads after the first load. Changes go through Update: it takes the mutex, then the
 * lock file, reads the file again, applies the change and writes only if something changed.
 * Entries that cannot be decoded are kept raw beside the values and written back on a save.
 * Methods ending in Locked expect the caller to hold the mutex.
 */
#include "Platform/SettingsContainer.h"

#include "Helpers/AtomicFile.h"
#include "Platform/CrashReporting.h"
#include "Platform/Exceptions.h"
#include "Platform/PackageInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <limits>
#include <map>
#include <sys/file.h>
#include <unistd.h>

namespace Lexiwand::Platform {

namespace {
// Written with each save; loading does not check it.
constexpr int kFormatVersion = 1;

// JSON has no number for NaN or the infinities, so these three travel as strings that DecodeDouble
// turns back.
QJsonValue EncodeDouble(double d) {
    if (std::isfinite(d)) return d;
    if (std::isnan(d)) return QStringLiteral("NaN");
    return d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
}

std::optional<double> DecodeDouble(const QJsonValue& v) {
    if (v.isDouble()) return v.toDouble();
    const QString text = v.toString();
    if (text == QLatin1String("NaN")) return std::numeric_limits<double>::quiet_NaN();
    if (text == QLatin1String("Infinity")) return std::numeric_limits<double>::infinity();
    if (text == QLatin1String("-Infinity")) return -std::numeric_limits<double>::infinity();
    return std::nullopt;
}

// JSON numbers arrive as doubles. A fraction or an out-of-range number is refused rather than cut
// to fit: 3.0 gives 3, while 3.5 and 2147483648 give nothing.
std::optional<int32_t> DecodeInt32(const QJsonValue& v) {
    if (!v.isDouble()) return std::nullopt;
    const double d = v.toDouble();
    if (d != std::floor(d) || d < std::numeric_limits<int32_t>::min() || d > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(d);
}

// The kind is stored beside the value because a JSON number alone cannot tell an Int32 5 from a
// Double 5.
QJsonObject Tagged(const QString& kind, const QJsonValue& value) {
    return QJsonObject{{QStringLiteral("type"), kind}, {QStringLiteral("value"), value}};
}

QJsonObject EncodeScalar(const SettingScalar& scalar) {
    struct Visitor {
        QJsonObject operator()(int32_t i) const { return Tagged(QStringLiteral("Int32"), i); }
        QJsonObject operator()(double d) const { return Tagged(QStringLiteral("Double"), EncodeDouble(d)); }
        QJsonObject operator()(bool b) const { return Tagged(QStringLiteral("Boolean"), b); }
        QJsonObject operator()(const QString& s) const { return Tagged(QStringLiteral("String"), s); }
    };
    return std::visit(Visitor{}, scalar);
}

// A composite must not be null here, as it is dereferenced; SetValue turns a null one into a
// removal beforehand.
QJsonObject EncodeValue(const SettingValue& value) {
    if (const auto* composite = std::get_if<CompositePtr>(&value)) {
        QJsonObject members;
        for (const auto& [key, member] : (*composite)->Members()) members.insert(key, EncodeScalar(member));
        return Tagged(QStringLiteral("Composite"), members);
    }
    return std::visit(
        [](const auto& v) -> QJsonObject {
            // Composites have already returned above. The branch is there because the lambda must
            // compile for each alternative, and a SettingScalar cannot hold a composite.
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, CompositePtr>) return {};
            else return EncodeScalar(SettingScalar(v));
        },
        value);
}

// Gives nothing for an entry that is no object, has an unknown kind or holds a value of another
// JSON type. Nothing is converted: a Boolean entry holding 1 is refused.
std::optional<SettingScalar> DecodeScalar(const QJsonValue& entry) {
    const QJsonObject object = entry.toObject();
    const QString kind = object.value(QStringLiteral("type")).toString();
    const QJsonValue v = object.value(QStringLiteral("value"));
    if (kind == QLatin1String("Int32")) {
        if (auto i = DecodeInt32(v)) return *i;
    } else if (kind == QLatin1String("Double")) {
        if (auto d = DecodeDouble(v)) return *d;
    } else if (kind == QLatin1String("Boolean")) {
        if (v.isBool()) return v.toBool();
    } else if (kind == QLatin1String("String")) {
        if (v.isString()) return v.toString();
    }
    return std::nullopt;
}

std::optional<SettingValue> DecodeValue(const QJsonValue& entry) {
    const QJsonObject object = entry.toObject();
    if (object.value(QStringLiteral("type")).toString() != QLatin1String("Composite")) {
        const auto scalar = DecodeScalar(entry);
        if (!scalar) return std::nullopt;
        return std::visit([](const auto& s) { return SettingValue(s); }, *scalar);
    }
    const QJsonValue members = object.value(QStringLiteral("value"));
    if (!members.isObject()) return std::nullopt;
    auto composite = std::make_shared<CompositeValue>();
    const QJsonObject memberObject = members.toObject();
    for (auto it = memberObject.begin(); it != memberObject.end(); ++it) {
        const auto member = DecodeScalar(it.value());
        // One bad member refuses the whole composite, so LoadLocked keeps the raw entry and the
        // next save does not lose that member. A composite inside a composite ends here too, since
        // DecodeScalar does not know that kind.
        if (!member) return std::nullopt;
        composite->Insert(it.key(), *member);
    }
    return SettingValue(CompositePtr(std::move(composite)));
}

// Holds an exclusive advisory lock on "<settings file>.lock" between processes.
class FileLock {
public:
    explicit FileLock(const QString& settingsFile) {
        const QString path = settingsFile + QStringLiteral(".lock");
        // The lock has a file of its own because the settings file can be moved aside while the
        // lock is held. O_CLOEXEC closes the descriptor in programs this process starts, so they
        // cannot keep the lock alive.
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0) ThrowForErrno(errno, QStringLiteral("Cannot open the settings lock '%1'").arg(path));
        // Waits until the current holder lets go; a signal that interrupts the wait only starts it
        // again.
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno == EINTR) continue;
            // Saved first because close() may change errno. The close is explicit because a
            // constructor that throws gets no destructor call.
            const int error = errno;
            ::close(m_fd);
            ThrowForErrno(error, QStringLiteral("Cannot lock '%1'").arg(path));
        }
    }
    ~FileLock() { ::close(m_fd); }  // closing releases the lock
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int m_fd = -1;
};
}  // namespace

SettingsContainer::SettingsContainer(QString filePath, FileSystem& fileSystem)
    : m_filePath(std::move(filePath)), m_fileSystem(fileSystem) {}

SettingsContainer& SettingsContainer::Local(const QString& name) {
    // The name becomes a file name, so a slash or a leading dot is refused: a.b passes, ../x and
    // .x throw.
    static const QRegularExpression kPlainName(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9._-]*$"));
    if (!kPlainName.match(name).hasMatch())
        throw ArgumentError(QStringLiteral("'%1' is not a valid settings container name.").arg(name));
    static std::mutex mutex;
    // One container per name, kept until the process exits: returned references stay valid, and
    // threads using the same name share one mutex and one set of values.
    static std::map<QString, std::unique_ptr<SettingsContainer>> containers;
    std::lock_guard lock(mutex);
    auto& slot = containers[name];
    if (!slot) {
        const QString folder = PackageInfo::LocalFolderPath() + QStringLiteral("/Settings");
        slot = std::make_unique<SettingsContainer>(folder + QLatin1Char('/') + name + QStringLiteral(".json"));
    }
    return *slot;
}

bool SettingsContainer::Exists() const { return QFileInfo::exists(m_filePath); }

// Replaces the values in memory with the file's. A missing file leaves the container empty but
// loaded, so later reads do not look for it again.
void SettingsContainer::LoadLocked() const {
    m_values.clear();
    m_unreadable = {};
    m_loaded = true;
    QFile file(m_filePath);
    if (!file.exists()) return;
    if (!file.open(QIODevice::ReadOnly))
        throw IoError(QStringLiteral("Cannot read the settings file '%1': %2").arg(m_filePath, file.errorString()));
    const QByteArray bytes = file.readAll();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    const QJsonValue values = document.object().value(QStringLiteral("values"));
    // Valid JSON without a "values" object counts as damaged too. Either way the container carries
    // on empty.
    if (error.error != QJsonParseError::NoError || !values.isObject()) {
        // Keep the damaged bytes for the user rather than overwriting them on the next write.
        const QString aside = m_filePath + QStringLiteral(".corrupt");
        // Reads load without the file lock, so another process may have moved the file already;
        // its absence is then no failure.
        try {
            m_fileSystem.Replace(m_filePath, aside);
        } catch (const FileNotFound&) {
        }
        CrashReporting::CaptureMessage(
            QStringLiteral("The settings file '%1' was unreadable and was moved to '%2'.").arg(m_filePath, aside),
            ReportLevel::Warning);
        return;
    }
    const QJsonObject entries = values.toObject();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (auto value = DecodeValue(it.value())) m_values.insert(it.key(), std::move(*value));
        else m_unreadable.insert(it.key(), it.value());
    }
}

// Later reads stay in memory, so another process's change shows up only after an Update here has
// loaded the file again.
void SettingsContainer::EnsureLoadedLocked() const {
    if (!m_loaded) LoadLocked();
}

std::optional<SettingValue> SettingsContainer::TryGetValue(const QString& key) const {
    std::lock_guard lock(m_mutex);
    EnsureLoadedLocked();
    const auto it = m_values.constFind(key);
    if (it == m_values.cend()) return std::nullopt;
    return *it;
}

QStringList SettingsContainer::Keys() const {
    std::lock_guard lock(m_mutex);
    EnsureLoadedLocked();
    // Entries kept raw as unreadable are not listed.
    QStringList keys = m_values.keys();
    keys.sort();
    return keys;
}

// The change works on values just read under the file lock, so what other processes saved in the
// meantime is kept. It returns whether it altered anything; on false the file is not written.
template <typename Change>
bool SettingsContainer::Update(Change&& change) {
    std::lock_guard lock(m_mutex);
    const QString folder = QFileInfo(m_filePath).absolutePath();
    if (!QDir().mkpath(folder)) throw IoError(QStringLiteral("Cannot create the settings folder '%1'.").arg(folder));
    // Comes after mkpath, because the lock file is created in that folder.
    FileLock fileLock(m_filePath);
    LoadLocked();
    if (!change()) return false;
    try {
        WriteLocked();
    } catch (...) {
        m_loaded = false;  // the file still holds the old values: read them again
        throw;
    }
    return true;
}

bool SettingsContainer::SetValue(const QString& key, const SettingValue& value) {
    // Remove takes the locks itself through Update, so this has to happen before Update is
    // entered.
    if (const auto* composite = std::get_if<CompositePtr>(&value); composite && !*composite) return Remove(key);
    return Update([&] {
        const auto it = m_values.constFind(key);
        // Storing equal content again costs no write. NaN is the exception: it never equals
        // itself, so it is written each time.
        if (it != m_values.cend() && SameContent(*it, value)) return false;
        m_values.insert(key, value);
        // The new value takes the place of a raw entry, so a key does not sit in both collections.
        m_unreadable.remove(key);
        return true;
    });
}

bool SettingsContainer::Remove(const QString& key) {
    return Update([&] {
        const bool removed = m_values.remove(key) > 0;
        // An unreadable entry counts as present, so removing it also rewrites the file.
        const bool removedUnreadable = m_unreadable.contains(key);
        m_unreadable.remove(key);
        return removed || removedUnreadable;
    });
}

void SettingsContainer::WriteLocked() {
    // Raw entries go in first and unchanged; the decoded values are then added on top.
    QJsonObject values = m_unreadable;
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it) values.insert(it.key(), EncodeValue(it.value()));
    const QJsonObject root{{QStringLiteral("version"), kFormatVersion}, {QStringLiteral("values"), values}};
    Helpers::AtomicFile::WriteAllText(m_filePath, QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Indented)),
                                      m_fileSystem);
}

}  // namespace Lexiwand::Platform
