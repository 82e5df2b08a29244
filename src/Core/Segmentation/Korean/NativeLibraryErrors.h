#pragma once
// Failures of loading a native library and resolving its exports.

#include "Platform/Exceptions.h"

namespace Lexiwand::Core::Segmentation::Korean {

// The library cannot be loaded: it failed its digest check, or the dynamic loader refused it.
LEXIWAND_EXCEPTION(LibraryLoadError, Platform::Exception);
// A function the program needs is not exported by the library.
LEXIWAND_EXCEPTION(EntryPointNotFound, Platform::Exception);

}  // namespace Lexiwand::Core::Segmentation::Korean
