#pragma once
// The file operations whose failures the program must survive, behind an interface so that tests
// can make one call fail ("the first two renames fail") by overriding one method of the wrapper.

#include <QString>

namespace Lexiwand::Platform {

class FileSystem {
public:
    virtual ~FileSystem() = default;
    // Moves `from` over `to`, replacing it atomically. Throws AccessDenied for a permission failure,
    // FileNotFound when `from` is missing, IoError for anything else; each names both paths.
    virtual void Replace(const QString& from, const QString& to);
    // Deletes a file; a missing file is no error. Throws as Replace does.
    virtual void Remove(const QString& path);

    // The real file system.
    static FileSystem& Default();
};

// Forwards every call to another FileSystem.
class FileSystemWrapper : public FileSystem {
public:
    explicit FileSystemWrapper(FileSystem& target) : m_target(target) {}
    void Replace(const QString& from, const QString& to) override { m_target.Replace(from, to); }
    void Remove(const QString& path) override { m_target.Remove(path); }

private:
    FileSystem& m_target;
};

// Throws the exception that matches errno value `error` for an operation on `what`.
[[noreturn]] void ThrowForErrno(int error, const QString& what);

}  // namespace Lexiwand::Platform
