#pragma once
// The analysis options record of kiwi_analyze_w, 48 bytes. Passed BY VALUE: on x86-64 Linux a
// struct argument this large is copied onto the stack, so the function-pointer type must take the
// record itself, not a pointer to it, or the library reads whatever lies on the stack.

#include <array>
#include <cstddef>

namespace Lexiwand::Core::Segmentation::Korean {

struct alignas(8) KiwiAnalyzeOption {
    std::array<std::byte, 48> Bytes{};
};
static_assert(sizeof(KiwiAnalyzeOption) == 48);

}  // namespace Lexiwand::Core::Segmentation::Korean
