/*
 * Gives the Yomitan code typed, non-throwing access to parsed JSON. Parse fills a parser kept per
 * thread and returns the root; the other functions read elements of that tree and answer a missing
 * or wrongly typed value with an empty result. Strings come back as views into the parser's
 * memory, so they share the root's lifetime.
 */
#include "Core/Dictionaries/Engine/YomitanJson.h"

#include <charconv>

namespace Lexiwand::Core::Dictionaries::Engine::YomitanJson {

namespace {
// Allocating up front is what sets the depth limit; the parser still grows for longer input. If
// this throws, the thread's parser stays uninitialised and the next call tries again.
simdjson::dom::parser& ThreadParser() {
    thread_local simdjson::dom::parser parser = [] {
        simdjson::dom::parser made;
        if (made.allocate(simdjson::dom::MINIMAL_DOCUMENT_CAPACITY, kMaxDepth) != simdjson::SUCCESS) throw std::bad_alloc();
        return made;
    }();
    return parser;
}
}  // namespace

std::optional<Element> Parse(std::string_view bytes) {
    Element root;
    // The final true lets simdjson copy the input into a padded buffer, so callers need not
    // provide padding after their bytes.
    if (ThreadParser().parse(bytes.data(), bytes.size(), true).get(root) != simdjson::SUCCESS) return std::nullopt;
    return root;
}

std::string_view Text(Array array, size_t position) {
    std::string_view text;
    if (array.at(position).get(text) != simdjson::SUCCESS) return {};
    return text;
}

std::optional<Element> Member(Element value, std::string_view name) {
    Object object;
    if (value.get(object) != simdjson::SUCCESS) return std::nullopt;
    std::optional<Element> found;
    // Runs through all members instead of stopping at the first match, so that the last duplicate
    // wins; simdjson's own key lookup returns the first.
    for (const auto field : object)
        if (field.key == name) found = field.value;
    return found;
}

std::string_view Property(Element value, std::string_view name) {
    const auto member = Member(value, name);
    std::string_view text;
    if (!member || member->get(text) != simdjson::SUCCESS) return {};
    return text;
}

bool IsString(Element value) { return value.type() == simdjson::dom::element_type::STRING; }

bool IsNumber(Element value) {
    const auto type = value.type();
    return type == simdjson::dom::element_type::INT64 || type == simdjson::dom::element_type::UINT64 ||
           type == simdjson::dom::element_type::DOUBLE;
}

std::string Number(Element number) {
    // The longest shortest-form double takes 24 characters and a signed 64-bit integer at most 20,
    // so the conversion cannot run out of room and its error code is not checked.
    char buffer[32];
    std::to_chars_result written{};
    switch (number.type()) {
        case simdjson::dom::element_type::INT64: written = std::to_chars(buffer, buffer + sizeof buffer, int64_t(number)); break;
        case simdjson::dom::element_type::UINT64: written = std::to_chars(buffer, buffer + sizeof buffer, double(uint64_t(number))); break;
        case simdjson::dom::element_type::DOUBLE: written = std::to_chars(buffer, buffer + sizeof buffer, double(number)); break;
        default: return {};
    }
    return std::string(buffer, written.ptr);
}

}  // namespace Lexiwand::Core::Dictionaries::Engine::YomitanJson
