#pragma once
// The unpacked archive holds no folder that the dictionary engine can read.

#include "Platform/Exceptions.h"

namespace Lexiwand::Core::Dictionaries::Import {

class NoDictionariesInArchiveException : public Platform::Exception {
public:
    NoDictionariesInArchiveException();
};

}  // namespace Lexiwand::Core::Dictionaries::Import
