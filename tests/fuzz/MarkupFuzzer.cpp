// libFuzzer harness for the markup converters alone: the input is the body of one DSL entry
// (LEXIWAND_FUZZ_DSL) or the text of one GCIDE entry, converted and rendered as HTML. Nesting
// deeper than the limit, quadratic scans (as timeouts) and crashes are the findings.

#include "Core/Dictionaries/Engine/ArticleHtmlRenderer.h"
#include "Core/Dictionaries/Engine/DslArticle.h"
#include "Core/Dictionaries/Engine/GcideArticle.h"

#include <cstddef>
#include <cstdint>

using namespace Lexiwand::Core::Dictionaries::Engine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    Article article;
#ifdef LEXIWAND_FUZZ_DSL
    DslArticle converter(QStringLiteral("d"), {{QStringLiteral("n."), QStringLiteral("noun")}});
    article.Sections.push_back(converter.Render({QStringLiteral("w")}, text, 1));
#else
    ArticleSection section;
    section.Blocks = GcideArticle({QStringLiteral("w")}, text).Read();
    article.Sections.push_back(std::move(section));
#endif
    (void)ArticleHtmlRenderer::Render(article, QStringLiteral("d"));
    return 0;
}
