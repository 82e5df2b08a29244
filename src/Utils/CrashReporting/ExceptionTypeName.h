#pragma once
// Type names of caught exceptions as crash reports and dialogs show them: "IoError" rather than
// the mangled or fully qualified C++ name.

#include <QString>
#include <exception>

namespace Lexiwand::Utils::CrashReporting {

// The dynamic type's name without its namespace ("Lexiwand::Platform::IoError" -> "IoError").
QString ShortTypeName(const std::exception& error);
// The namespace of the dynamic type ("Lexiwand::Platform"), empty for a type at global scope.
QString TypeNamespace(const std::exception& error);

}  // namespace Lexiwand::Utils::CrashReporting
