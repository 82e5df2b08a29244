#pragma once
// Whether a catalogue dictionary needs a newer program than this one ("min_app_version").

#include "Platform/PackageInfo.h"

#include <QString>

namespace Lexiwand::Core::Dictionaries::Models {

class AppVersionRequirement {
public:
    struct Version {
        int Major = 0;
        int Minor = 0;
        int Build = 0;
        friend auto operator<=>(const Version&, const Version&) = default;
    };

    // "major.minor.build": exactly three parts, each a whole number of the current culture (blanks
    // and a sign allowed around it), none negative. Any failure answers false and 0.0.0.
    static bool TryParse(const QString& text, Version& version);
    // True only when `required` parses and the program's major.minor.build is lower; an empty or
    // malformed requirement never asks for a newer program.
    static bool IsAbove(const QString& required, const Platform::PackageVersion& appVersion);
};

}  // namespace Lexiwand::Core::Dictionaries::Models
