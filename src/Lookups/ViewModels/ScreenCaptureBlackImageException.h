#pragma once
// The captured frame was blank: typically a game in exclusive full-screen mode that the X server
// cannot read. The session answers with the full-screen warning.

#include "Platform/Exceptions.h"

namespace Lexiwand::Lookups::ViewModels {

LEXIWAND_EXCEPTION(ScreenCaptureBlackImageException, Platform::Exception);

}  // namespace Lexiwand::Lookups::ViewModels
