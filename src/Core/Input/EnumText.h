#pragma once
// Enumeration values written as text in stored settings: a member name or a decimal number,
// read the way the stored formats were always read (names ignoring case, surrounding white space
// ignored, comma-separated names combined as flags).

#include <QString>
#include <cstdint>
#include <optional>
#include <span>

namespace Lexiwand::Core::Input {

struct EnumMember {
    const char* Name;
    int32_t Value;
};

// The value of `text`: a signed 32-bit decimal number (any value, named or not), or one or more
// member names separated by commas (their values ORed). Nothing for empty or unknown text.
std::optional<int32_t> ParseEnumText(const QString& text, std::span<const EnumMember> members);

// The member name of `value`, or its decimal number when no member has that value.
QString EnumMemberName(int32_t value, std::span<const EnumMember> members);

}  // namespace Lexiwand::Core::Input
