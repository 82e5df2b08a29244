#pragma once

namespace Glyphrake {

// How the lines of one paragraph line up, as the paragraph grouper judges it.
enum class ParagraphAlignment { Left = 0, Centre = 1, Right = 2 };

}  // namespace Glyphrake
