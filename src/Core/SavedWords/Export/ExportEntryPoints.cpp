/*
 * Keeps one process-wide set of entry points in a function-local static; installing replaces the
 * whole set, and readers get a copy.
 */
#include "Core/SavedWords/Export/ExportEntryPoints.h"

namespace Lexiwand::Core::SavedWords::Export {

namespace {
ExportEntryPoints& Current() {
    static ExportEntryPoints current;
    return current;
}
}  // namespace

void ExportEntryPoints::Install(ExportEntryPoints entryPoints) { Current() = entryPoints; }

ExportEntryPoints ExportEntryPoints::Installed() { return Current(); }

}  // namespace Lexiwand::Core::SavedWords::Export
