#pragma once
// Bounds every reader and renderer of articles keeps, so that hostile dictionary markup cannot
// build a tree deep enough to exhaust the stack of whatever walks it.

namespace Lexiwand::Core::Dictionaries::Engine::ArticleLimits {

// The deepest nesting of inline containers (and of child blocks) a reader builds: deeper markup
// is flattened into the innermost allowed node. Renderers show anything deeper as plain text.
inline constexpr int kMaxNesting = 64;

}  // namespace Lexiwand::Core::Dictionaries::Engine::ArticleLimits
