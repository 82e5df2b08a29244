/*
 * Converts gateway records to and from JSON. Requests are built as compact text by Writer, which
 * passes strings through Quote, while WriteReadable builds an indented document with nlohmann. The
 * Read specialisations go through ReadBody, which parses the bytes, turns a null document into
 * nothing and hands any other to a function that picks out the fields with the small helpers above
 * it. Those helpers set the policy for absent, null and wrongly typed values, and refuse an answer
 * by throwing GatewayJsonException through Fail. No state outlives a call.
 */
#include "Utils/Gateway/ApiJsonSerializerContext.h"

#include "Utils/Gateway/GatewayExceptions.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <limits>

namespace Lexiwand::Utils::Gateway {

namespace {

// ---- writing -----------------------------------------------------------------------------------

class Writer {
public:
    // Must come before the first field: Key decides about commas by assuming that the opening
    // brace is already in the buffer.
    Writer& Begin() { return Raw('{'); }
    // Moves the buffer out, so a Writer produces one document and is not used again afterwards.
    QByteArray End() {
        m_out += '}';
        return std::move(m_out);
    }
    // Keeps the key in either case: no value and a null QString both give null, while an empty but
    // non-null string gives "". A field that must be left out altogether has to be skipped by the
    // caller, as the feedback request does.
    Writer& String(const char* key, const std::optional<QString>& value) {
        Key(key);
        if (value && !value->isNull())
            m_out += ApiJsonSerializerContext::Quote(*value);
        else
            m_out += "null";
        return *this;
    }
    Writer& Int(const char* key, int32_t value) {
        Key(key);
        m_out += QByteArray::number(value);
        return *this;
    }
    Writer& Double(const char* key, double value) {
        Key(key);
        // The shortest form of a double takes at most 24 characters, for example
        // -2.2250738585072014e-308, so the conversion cannot run out of room. JSON has no notation
        // for infinity or NaN, hence the replacement by 0.
        char buffer[32];
        // Shortest text that reads back to the same value; 12.0 comes out as "12".
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::isfinite(value) ? value : 0.0);
        m_out.append(buffer, result.ptr - buffer);
        return *this;
    }
    Writer& Strings(const char* key, const QStringList& values) {
        Key(key);
        m_out += '[';
        for (qsizetype i = 0; i < values.size(); ++i) {
            if (i) m_out += ',';
            // Null elements are kept as null rather than dropped, so the positions in the list
            // still match those of the caller: "a", null, "b" becomes ["a",null,"b"].
            m_out += values[i].isNull() ? QByteArray("null") : ApiJsonSerializerContext::Quote(values[i]);
        }
        m_out += ']';
        return *this;
    }
    // Appends the fields shared by the translation requests. It writes no braces, so it belongs
    // between Begin and End, after the request's own field.
    Writer& Base(const TranslateRequestBase& base) {
        return String("target_language", base.TargetLanguage)
            .String("source_executable", base.SourceExecutable)
            .String("window_title", base.WindowTitle)
            .String("ocr_language", base.OcrLanguage);
    }

private:
    Writer& Raw(char c) {
        m_out += c;
        return *this;
    }
    void Key(const char* key) {
        // A size of 1 means that only the opening brace has been written, so the first field gets
        // no comma and each later one does. The key is copied without escaping and must therefore
        // be plain text free of quotes and backslashes.
        if (m_out.size() > 1) m_out += ',';
        m_out += '"';
        m_out += key;
        m_out += "\":";
    }
    QByteArray m_out;
};

// ---- reading -----------------------------------------------------------------------------------

using Json = nlohmann::json;

// The single exit for unreadable answers, so callers have one exception type to handle whatever
// was wrong with the body.
[[noreturn]] void Fail(const QString& what) { throw GatewayJsonException(QStringLiteral("Unreadable gateway answer: ") + what); }

QString KeyName(const char* key) { return QString::fromLatin1(key); }

// Returns nullptr only for an absent key; a key holding null gives a pointer to a null value, and
// the callers treat the two differently. On a value that is not an object the lookup also finds
// nothing. The pointer refers into the parsed document and is valid only as long as that is.
const Json* Find(const Json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Checks presence only. A key holding null passes, and the reader of the value decides what null
// means.
const Json& Required(const Json& object, const char* key) {
    const Json* value = Find(object, key);
    if (!value) Fail(QStringLiteral("\"%1\" is missing").arg(KeyName(key)));
    return *value;
}

// Has to run before the fields are looked up. Since Find reports every key of a non-object as
// absent, a quota sent as [] would otherwise be read as three zeros instead of failing.
void ExpectObject(const Json& value, const char* what) {
    if (!value.is_object()) Fail(QStringLiteral("%1 is not an object").arg(KeyName(what)));
}

// A JSON null into a text field leaves it without value (a null QString).
QString TextOf(const Json& value, const char* key) {
    if (value.is_null()) return QString();
    if (!value.is_string()) Fail(QStringLiteral("\"%1\" is not a string").arg(KeyName(key)));
    return QString::fromStdString(value.get_ref<const std::string&>());
}

// The key must be present, but its value may be null and then gives a null QString, so a required
// text can still arrive without a value.
QString RequiredText(const Json& object, const char* key) { return TextOf(Required(object, key), key); }

std::optional<QString> OptionalText(const Json& object, const char* key) {
    const Json* value = Find(object, key);
    if (!value || value->is_null()) return std::nullopt;
    return TextOf(*value, key);
}

// Text fields of the catalogue entry: absent or null read as "".
QString NonNullText(const Json& object, const char* key) {
    // QString distinguishes null from empty, and Writer writes the first as null. Normalising here
    // means catalogue code never meets a null text.
    QString text = OptionalText(object, key).value_or(QString());
    return text.isNull() ? QStringLiteral("") : text;
}

int32_t Int32Of(const Json& value, const char* key) {
    // The parser stores non-negative integers as unsigned, and is_number_integer is true for those
    // as well, so this test must come first. Read as int64_t, 18446744073709551615 would wrap to
    // -1 and pass the range check below.
    if (value.is_number_unsigned()) {
        if (value.get<uint64_t>() <= uint64_t(std::numeric_limits<int32_t>::max())) return int32_t(value.get<uint64_t>());
    } else if (value.is_number_integer()) {
        const int64_t number = value.get<int64_t>();
        if (number >= std::numeric_limits<int32_t>::min() && number <= std::numeric_limits<int32_t>::max())
            return int32_t(number);
    }
    // Reached by integers out of range, such as 2147483648, and by values of any other kind. A
    // number written with a fraction or exponent, such as 3.0, is stored as floating point and
    // fails too.
    Fail(QStringLiteral("\"%1\" is not a 32-bit integer").arg(KeyName(key)));
}

// The fallback covers an absent key only; an explicit null is passed to Int32Of and fails.
int32_t Int32Or(const Json& object, const char* key, int32_t fallback) {
    const Json* value = Find(object, key);
    return value ? Int32Of(*value, key) : fallback;
}

// An absent key gives 0 and an explicit null fails. Integers are accepted, which matters because
// Writer writes 12.0 as 12.
double DoubleOr(const Json& object, const char* key) {
    const Json* value = Find(object, key);
    if (!value) return 0;
    if (!value->is_number()) Fail(QStringLiteral("\"%1\" is not a number").arg(KeyName(key)));
    return value->get<double>();
}

std::optional<bool> OptionalBool(const Json& object, const char* key) {
    const Json* value = Find(object, key);
    if (!value || value->is_null()) return std::nullopt;
    if (!value->is_boolean()) Fail(QStringLiteral("\"%1\" is not a boolean").arg(KeyName(key)));
    return value->get<bool>();
}

// A member name in any case, or its number; anything else (and numbers outside the enumeration,
// which no switch would know) fails.
template <typename E>
E EnumOf(const Json& value, const char* key) {
    if (value.is_string()) {
        if (auto member = ParseEnumMember<E>(QString::fromStdString(value.get_ref<const std::string&>()))) return *member;
    } else if (value.is_number_integer()) {
        const int32_t number = Int32Of(value, key);
        // The check takes the members to be numbered from 0 without gaps: with four members, 0 to
        // 3 pass while -1 and 4 fall through to the failure below. An enumeration with explicit
        // values would need a different test.
        if (number >= 0 && std::size_t(number) < EnumMembers<E>().size()) return static_cast<E>(number);
    }
    Fail(QStringLiteral("\"%1\" names no member").arg(KeyName(key)));
}

template <typename E>
std::optional<E> OptionalEnum(const Json& object, const char* key) {
    const Json* value = Find(object, key);
    if (!value || value->is_null()) return std::nullopt;
    return EnumOf<E>(*value, key);
}

// A list field: absent or null gives nothing; otherwise every element through `read`.
template <typename T, typename Read>
std::optional<QList<T>> OptionalList(const Json& object, const char* key, Read read) {
    // Keeping nothing apart from an empty list lets the caller choose what absence means. An
    // exception from the element reader leaves this function, so one bad element rejects the whole
    // list.
    const Json* value = Find(object, key);
    if (!value || value->is_null()) return std::nullopt;
    if (!value->is_array()) Fail(QStringLiteral("\"%1\" is not a list").arg(KeyName(key)));
    QList<T> items;
    items.reserve(qsizetype(value->size()));
    for (const Json& element : *value) items.append(read(element));
    return items;
}

// No answer of the gateway nests deeper than a few levels; a deeper one is refused while it is read,
// before its arrays and objects take memory.
constexpr int kMaxJsonDepth = 32;

template <typename T, typename Read>
std::optional<T> ReadBody(const QByteArray& utf8, Read read) {
    QByteArrayView bytes(utf8);
    // Skips a UTF-8 byte order mark, which is three bytes long, so that the parser is given only
    // the JSON text.
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes = bytes.sliced(3);
    Json document;
    bool tooDeep = false;
    try {
        // The outermost value opens at depth 0, so 32 nested levels pass and the opening of the
        // 33rd is refused. The callback throws because returning false would only discard that
        // value and let parsing go on.
        document = Json::parse(bytes.begin(), bytes.end(), [&tooDeep](int depth, Json::parse_event_t event, Json&) {
            if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
                depth >= kMaxJsonDepth) {
                tooDeep = true;
                throw std::length_error("nesting");
            }
            return true;
        });
    } catch (const Json::exception& error) {
        Fail(QString::fromUtf8(error.what()));
    } catch (const std::length_error&) {
        // The standard containers can throw length_error too. The flag tells the two apart, and
        // one that did not come from the depth check is passed on unchanged.
        if (!tooDeep) throw;
        Fail(QStringLiteral("the answer nests deeper than %1 levels").arg(kMaxJsonDepth));
    }
    // Only a body consisting of the JSON value null gives nothing; a body of zero bytes is a parse
    // error and has already failed above.
    if (document.is_null()) return std::nullopt;
    // Runs outside the try block, so an nlohmann exception raised here would not become a
    // GatewayJsonException. The field readers therefore check the type of a value before they
    // extract it.
    return read(document);
}

// Absent counters read as 0: {"used":3,"limit":10} gives a reset time of 0 seconds. The key serves
// only to name the value in the error message.
SessionQuota QuotaOf(const Json& value, const char* key) {
    ExpectObject(value, key);
    SessionQuota quota;
    quota.Used = Int32Or(value, "used", 0);
    quota.Limit = Int32Or(value, "limit", 0);
    quota.ResetInSeconds = Int32Or(value, "resetInSeconds", 0);
    return quota;
}

CatalogDictionaryEntry CatalogEntryOf(const Json& value) {
    ExpectObject(value, "dictionary");
    CatalogDictionaryEntry entry;
    entry.Identifier = NonNullText(value, "identifier");
    entry.LangFrom = NonNullText(value, "lang_from");
    entry.LangTo = NonNullText(value, "lang_to");
    entry.Name = NonNullText(value, "name");
    entry.Description = NonNullText(value, "description");
    entry.WordCount = Int32Or(value, "word_count", 0);
    // Only the presence of the key is enforced, and the result is not needed. Without this line a
    // missing download_url would silently become "", as the other texts do; a null one still does.
    Required(value, "download_url");
    entry.DownloadURL = NonNullText(value, "download_url");
    entry.ArchiveSizeMB = DoubleOr(value, "archive_size_mb");
    entry.TotalSizeMB = DoubleOr(value, "total_size_mb");
    entry.License = NonNullText(value, "license");
    entry.LicenseURL = NonNullText(value, "license_url");
    entry.SourceURL = NonNullText(value, "source_url");
    entry.Attribution = NonNullText(value, "attribution");
    entry.Format = NonNullText(value, "format");
    entry.MinAppVersion = NonNullText(value, "min_app_version");
    return entry;
}

}  // namespace

// The result is pure ASCII including the surrounding quotes, so it can be appended to the buffer
// without any encoding step. Characters with a meaning in HTML are escaped along with those JSON
// itself requires.
QByteArray ApiJsonSerializerContext::Quote(const QString& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(text.size() + 2);
    out += '"';
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        const bool plain = unit >= 0x20 && unit < 0x7F && unit != '"' && unit != '\\' && unit != '<' && unit != '>' &&
                           unit != '&' && unit != '\'' && unit != '+' && unit != '`';
        if (plain) {
            out += char(unit);
        } else if (unit == '\\') {
            out += "\\\\";
        } else {
            const char escape[6] = {'\\', 'u', kHex[(unit >> 12) & 0xF], kHex[(unit >> 8) & 0xF], kHex[(unit >> 4) & 0xF],
                                    kHex[unit & 0xF]};
            out.append(escape, 6);
        }
    }
    out += '"';
    return out;
}

QByteArray ApiJsonSerializerContext::Write(const LexinookRequest& r) {
    return Writer()
        .Begin()
        .String("word", r.Word)
        .String("context", r.Context)
        .String("definition_language", r.DefinitionLanguage)
        .String("headword_translation_language", r.HeadwordTranslationLanguage)
        .String("source_executable", r.SourceExecutable)
        .String("window_title", r.WindowTitle)
        .String("ocr_language", r.OcrLanguage)
        .End();
}

// Written field by field rather than through Base, because this request carries no ocr_language
// and names its language field explanation_language.
QByteArray ApiJsonSerializerContext::Write(const LexinookExplainRequest& r) {
    return Writer()
        .Begin()
        .String("headword", r.Headword)
        .String("context", r.Context)
        .String("explanation_language", r.ExplanationLanguage)
        .String("source_executable", r.SourceExecutable)
        .String("window_title", r.WindowTitle)
        .End();
}

QByteArray ApiJsonSerializerContext::Write(const WordContextTranslateRequest& r) {
    return Writer().Begin().String("text", r.Text).Base(r).End();
}

QByteArray ApiJsonSerializerContext::Write(const ParagraphTranslateRequest& r) {
    return Writer().Begin().String("text", r.Text).Base(r).End();
}

QByteArray ApiJsonSerializerContext::Write(const ScreenTranslateRequest& r) {
    return Writer().Begin().Strings("paragraphs", r.Paragraphs).Base(r).End();
}

QByteArray ApiJsonSerializerContext::Write(const TTSRequest& r) {
    return Writer().Begin().String("text", r.Text).String("language", r.Language).End();
}

QByteArray ApiJsonSerializerContext::Write(const FeedbackRequest& r) {
    Writer writer;
    writer.Begin().String("kind", r.Kind).String("message", r.Message);
    // Optional fields are left out entirely instead of being written as null. The tests look at
    // presence, not at the value, so a rating of 0 is still sent.
    if (r.Email) writer.String("email", r.Email);
    if (r.Rating) writer.Int("rating", *r.Rating);
    return writer.End();
}

QByteArray ApiJsonSerializerContext::Write(const QuotaRequest&) { return QByteArrayLiteral("{}"); }

QByteArray ApiJsonSerializerContext::Write(const CatalogDictionaryEntry& entry) {
    // The entry's texts are never without value: a null is written as "".
    CatalogDictionaryEntry e = entry;
    for (QString* text : {&e.Identifier, &e.LangFrom, &e.LangTo, &e.Name, &e.Description, &e.DownloadURL, &e.License,
                          &e.LicenseURL, &e.SourceURL, &e.Attribution, &e.Format, &e.MinAppVersion})
        if (text->isNull()) *text = QStringLiteral("");
    return Writer()
        .Begin()
        .String("identifier", e.Identifier)
        .String("lang_from", e.LangFrom)
        .String("lang_to", e.LangTo)
        .String("name", e.Name)
        .String("description", e.Description)
        .Int("word_count", e.WordCount)
        .String("download_url", e.DownloadURL)
        .Double("archive_size_mb", e.ArchiveSizeMB)
        .Double("total_size_mb", e.TotalSizeMB)
        .String("license", e.License)
        .String("license_url", e.LicenseURL)
        .String("source_url", e.SourceURL)
        .String("attribution", e.Attribution)
        .String("format", e.Format)
        .String("min_app_version", e.MinAppVersion)
        .End();
}

// Uses the same keys as QuotaOf, so a quota written here can be read back.
QByteArray ApiJsonSerializerContext::Write(const SessionQuota& q) {
    return Writer().Begin().Int("used", q.Used).Int("limit", q.Limit).Int("resetInSeconds", q.ResetInSeconds).End();
}

QByteArray ApiJsonSerializerContext::WriteReadable(const LexinookResponse& r) {
    using Ordered = nlohmann::ordered_json;
    const auto text = [](const QString& value) { return value.toStdString(); };
    // A default-constructed value is JSON null, which stands for an absent optional. A present but
    // null QString becomes "" here, unlike in Writer.
    const auto optional = [&](const std::optional<QString>& value) { return value ? Ordered(text(*value)) : Ordered(); };
    const auto member = [](const auto& value) { return value ? Ordered(EnumMemberName(*value).toStdString()) : Ordered(); };
    const auto names = [](const auto& values) {
        // Starts as an explicit array so that an empty list prints as [] and not as null.
        Ordered list = Ordered::array();
        for (const auto& value : values) list.push_back(EnumMemberName(value).toStdString());
        return list;
    };
    Ordered answer = Ordered::object();
    answer["headword"] = text(r.Headword);
    answer["display_form"] = text(r.DisplayForm);
    answer["lang_tag"] = text(r.LanguageTag);
    answer["ipa"] = optional(r.Ipa);
    answer["reading"] = optional(r.Reading);
    answer["translit"] = optional(r.Transliteration);
    answer["pos"] = member(r.PartOfSpeech);
    answer["gender"] = member(r.Gender);
    answer["article"] = optional(r.Article);
    answer["forms"] = optional(r.Forms);
    answer["inflection"] = names(r.Inflection);
    answer["labels"] = names(r.Labels);
    answer["definition"] = text(r.Definition);
    answer["translation"] = text(r.Translation);
    answer["cefr"] = member(r.CefrLevel);
    // Stays null when there is no synonym list and becomes an array, possibly empty, when there is
    // one, so the two cases remain distinguishable in the output.
    Ordered synonyms;
    if (r.Synonyms) {
        synonyms = Ordered::array();
        for (const QString& synonym : *r.Synonyms) synonyms.push_back(text(synonym));
    }
    answer["synonyms"] = synonyms;
    Ordered parts = Ordered::array();
    for (const LexinookPart& part : r.Parts) parts.push_back(Ordered{{"p", text(part.Text)}, {"m", text(part.Meaning)}, {"r", text(part.Reading)}});
    answer["parts"] = parts;
    // Indents by two spaces and leaves non-ASCII characters readable. With the replace handler,
    // invalid UTF-8 turns into the replacement character; the default handler would throw.
    return QByteArray::fromStdString(answer.dump(2, ' ', false, Ordered::error_handler_t::replace));
}

template <>
std::optional<LexinookResponse> ApiJsonSerializerContext::Read(const QByteArray& utf8) {
    // Five texts have to be present: headword, display_form, lang_tag, definition and translation.
    // If one is missing the whole answer fails, whereas the remaining fields may be absent or
    // null.
    return ReadBody<LexinookResponse>(utf8, [](const Json& v) {
        ExpectObject(v, "answer");
        LexinookResponse r;
        r.Headword = RequiredText(v, "headword");
        r.DisplayForm = RequiredText(v, "display_form");
        r.LanguageTag = RequiredText(v, "lang_tag");
        r.Ipa = OptionalText(v, "ipa");
        r.Reading = OptionalText(v, "reading");
        r.Transliteration = OptionalText(v, "translit");
        r.PartOfSpeech = OptionalEnum<PartOfSpeech>(v, "pos");
        r.Gender = OptionalEnum<GrammaticalGender>(v, "gender");
        r.Article = OptionalText(v, "article");
        r.Forms = OptionalText(v, "forms");
        // Absent and null both end as an empty list. An element that names no member fails the
        // whole answer rather than being skipped.
        r.Inflection = OptionalList<InflectionValue>(v, "inflection", [](const Json& e) {
                           return EnumOf<InflectionValue>(e, "inflection");
                       }).value_or(QList<InflectionValue>());
        r.Labels = OptionalList<UsageLabel>(v, "labels", [](const Json& e) {
                       return EnumOf<UsageLabel>(e, "labels");
                   }).value_or(QList<UsageLabel>());
        r.Definition = RequiredText(v, "definition");
        r.Translation = RequiredText(v, "translation");
        r.CefrLevel = OptionalEnum<CefrLevel>(v, "cefr");
        // Three cases: an absent key leaves the member as constructed, null clears it, and a list
        // replaces it. Because absent and null are dealt with first, OptionalList returns a value
        // here and can be dereferenced without a check.
        if (const Json* synonyms = Find(v, "synonyms")) {
            if (synonyms->is_null()) {
                r.Synonyms.reset();
            } else {
                auto list = OptionalList<QString>(v, "synonyms", [](const Json& e) { return TextOf(e, "synonyms"); });
                r.Synonyms = QStringList(*list);
            }
        }
        r.Parts = OptionalList<LexinookPart>(v, "parts", [](const Json& e) {
                      ExpectObject(e, "parts");
                      LexinookPart part;
                      part.Text = RequiredText(e, "p");
                      part.Meaning = RequiredText(e, "m");
                      // The reading may be missing and is then a null QString, while the text and
                      // meaning of a part must have their keys.
                      part.Reading = OptionalText(e, "r").value_or(QString());
                      return part;
                  }).value_or(QList<LexinookPart>());
        return r;
    });
}

template <>
std::optional<WordContextTranslateResponse> ApiJsonSerializerContext::Read(const QByteArray& utf8) {
    return ReadBody<WordContextTranslateResponse>(utf8, [](const Json& v) {
        ExpectObject(v, "answer");
        return WordContextTranslateResponse{RequiredText(v, "translation_html")};
    });
}

template <>
std::optional<ParagraphTranslateResponse> ApiJsonSerializerContext::Read(const QByteArray& utf8) {
    return ReadBody<ParagraphTranslateResponse>(utf8, [](const Json& v) {
        ExpectObject(v, "answer");
        return ParagraphTranslateResponse{RequiredText(v, "translation")};
    });
}

template <>
std::optional<ScreenTranslateItem> ApiJsonSerializerContext::Read(const QByteArray& utf8) {
    return ReadBody<ScreenTranslateItem>(utf8, [](const Json& v) {
        ExpectObject(v, "item");
        ScreenTranslateItem item;
        // A missing index is read as 0 and so refers to the first paragraph, but a missing
        // translation fails the item.
        item.Index = Int32Or(v, "i", 0);
        item.Translation = RequiredText(v, "t");
        return item;
    });
}

template <>
std::optional<CatalogDictionaryEntry> ApiJsonSerializerContext::Read(const QByteArray& utf8) {
    return ReadBody<CatalogDictionaryEntry>(utf8, CatalogEntryOf);
}

template <>
std::optional<DictionaryCatalogResponse> ApiJsonSerializerContext::Read(const QByteArray& utf8) {
    return ReadBody<DictionaryCatalogResponse>(utf8, [](const Json& v) {
        ExpectObject(v, "answer");
        DictionaryCatalogResponse r;
        // An absent or null list leaves the record as constructed. A single unreadable entry, for
        // instance one without download_url, fails the whole catalogue.
        if (auto list = OptionalList<CatalogDictionaryEntry>(v, "dictionaries", CatalogEntryOf))
            r.Dictionaries.assign(list->begin(), list->end());
        return r;
    });
}

template <>
std::optional<GameDefaultsResponse> ApiJsonSerializerContext::Read(const QByteArray& utf8) {
    return ReadBody<GameDefaultsResponse>(utf8, [](const Json& v) {
        ExpectObject(v, "answer");
        GameDefaultsResponse r;
        auto list = OptionalList<GameDefaults>(v, "games", [](const Json& e) {
            ExpectObject(e, "games");
            GameDefaults game;
            // The fields stay optional so that a setting the gateway did not mention remains
            // distinct from one it sent as false.
            game.ExecutableName = OptionalText(e, "executable_name");
            game.FocusOverlay = OptionalBool(e, "focus_overlay");
            game.AutoPause = OptionalBool(e, "auto_pause");
            return game;
        });
        if (list) r.Games.assign(list->begin(), list->end());
        return r;
    });
}

template <>
std::optional<CheckVersionResponse> ApiJsonSerializerContext::Read(const QByteArray& utf8) {
    return ReadBody<CheckVersionResponse>(utf8, [](const Json& v) {
        ExpectObject(v, "answer");
        CheckVersionResponse r;
        // An absent status keeps the value the record was constructed with. A null one fails,
        // because EnumOf accepts only a name or a number.
        if (const Json* status = Find(v, "status")) r.Status = EnumOf<UpdateStatus>(*status, "status");
        r.Latest = RequiredText(v, "latest");
        r.Url = OptionalText(v, "url");
        return r;
    });
}

template <>
std::optional<RegisterDeviceResponse> ApiJsonSerializerContext::Read(const QByteArray& utf8) {
    return ReadBody<RegisterDeviceResponse>(utf8, [](const Json& v) {
        ExpectObject(v, "answer");
        return RegisterDeviceResponse{RequiredText(v, "device_token")};
    });
}

template <>
std::optional<QuotaResponse> ApiJsonSerializerContext::Read(const QByteArray& utf8) {
    return ReadBody<QuotaResponse>(utf8, [](const Json& v) {
        ExpectObject(v, "answer");
        QuotaResponse r;
        // The null test is needed because QuotaOf insists on an object. An absent or null bucket
        // leaves its member as constructed, so one bucket can be reported without the other.
        if (const Json* popup = Find(v, "popup"); popup && !popup->is_null()) r.Popup = QuotaOf(*popup, "popup");
        if (const Json* screen = Find(v, "screen"); screen && !screen->is_null()) r.Screen = QuotaOf(*screen, "screen");
        return r;
    });
}

template <>
std::optional<SessionQuota> ApiJsonSerializerContext::Read(const QByteArray& utf8) {
    // Reads a quota that forms the whole body, while the buckets above are nested in an answer;
    // both share QuotaOf and so the same defaults.
    return ReadBody<SessionQuota>(utf8, [](const Json& v) { return QuotaOf(v, "quota"); });
}

}  // namespace Lexiwand::Utils::Gateway
