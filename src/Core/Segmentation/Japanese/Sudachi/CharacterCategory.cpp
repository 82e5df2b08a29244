/*
 * Reads a char.def text into range lines and category definition lines, then flattens the ranges,
 * which may overlap, into sorted segments that do not. Each segment holds the union of the
 * categories covering it, so a lookup is one binary search. A table for the low code points is
 * filled last from that same search, because it needs the finished segments.
 */
#include "Core/Segmentation/Japanese/Sudachi/CharacterCategory.h"

#include "Platform/Exceptions.h"

#include <QRegularExpression>
#include <algorithm>

namespace Lexiwand::Core::Segmentation::Japanese::Sudachi {

using Platform::InvalidData;

namespace {
struct Range {
    int32_t Begin;
    int32_t End;  // exclusive
    CategoryType Types;
};

// Built on first use and shared afterwards, so the pattern is not set up again for each line.
const QRegularExpression& WhiteSpace() {
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    return whiteSpace;
}

int32_t ParseDecimal(QStringView field) {
    bool ok = false;
    const int value = field.trimmed().toInt(&ok, 10);
    if (!ok) throw Platform::FormatError(QStringLiteral("'%1' is not a number.").arg(field));
    return value;
}

Range ParseRangeLine(const QString& line, const QStringList& fields) {
    const QStringList bounds = fields[0].split(QStringLiteral(".."));
    Range range{};
    range.Begin = CharacterCategory::ParseHex(bounds[0]);
    // The file's upper bound is inclusive: 0x3041..0x309F is stored with End 0x30A0. A single code
    // point becomes a range of length one.
    range.End = bounds.size() > 1 ? CharacterCategory::ParseHex(bounds[1]) + 1 : range.Begin + 1;
    // The rest of the line after a field starting with # is a remark. Types starts at 0 and
    // collects a flag for each name before it.
    for (qsizetype i = 1; i < fields.size() && !fields[i].startsWith(u'#'); ++i) {
        CategoryType type = 0;
        if (!CategoryTypeParser::TryParse(fields[i], type))
            throw InvalidData(QStringLiteral("char.def: unknown category '%1' in '%2'.").arg(fields[i], line));
        range.Types |= type;
    }
    return range;
}

CategoryInfo ParseDefinitionLine(const QString& line, const QStringList& fields) {
    CategoryInfo info;
    // The size is tested first because fields 1 to 3 are read below; fields after the fourth are
    // ignored.
    if (fields.size() < 4 || !CategoryTypeParser::TryParse(fields[0], info.Type))
        throw InvalidData(QStringLiteral("char.def: cannot read the category line '%1'.").arg(line));
    info.Invoke = fields[1] == u"1";
    info.Group = fields[2] == u"1";
    info.Length = ParseDecimal(fields[3]);
    return info;
}
}  // namespace

bool CategoryTypeParser::TryParse(QStringView name, CategoryType& value) {
    static const std::pair<const char16_t*, CategoryType> kNames[] = {
        {u"DEFAULT", Categories::Default}, {u"SPACE", Categories::Space},
        {u"KANJI", Categories::Kanji},     {u"SYMBOL", Categories::Symbol},
        {u"NUMERIC", Categories::Numeric}, {u"ALPHA", Categories::Alpha},
        {u"HIRAGANA", Categories::Hiragana}, {u"KATAKANA", Categories::Katakana},
        {u"KANJINUMERIC", Categories::KanjiNumeric}, {u"GREEK", Categories::Greek},
        {u"CYRILLIC", Categories::Cyrillic}, {u"USER1", Categories::User1},
        {u"USER2", Categories::User2},     {u"USER3", Categories::User3},
        {u"USER4", Categories::User4},     {u"NOOOVBOW", Categories::NoOovBow},
        {u"NOOOVBOW2", Categories::NoOovBow2}, {u"ALL", Categories::All},
    };
    for (const auto& [text, type] : kNames) {
        if (name == QStringView(text)) {
            value = type;
            return true;
        }
    }
    // Clears the output, so a caller's earlier value does not survive a failed parse.
    value = 0;
    return false;
}

int32_t CharacterCategory::ParseHex(QStringView field) {
    QStringView digits = field.trimmed();
    if (digits.startsWith(u"0x") || digits.startsWith(u"0X")) digits = digits.mid(2);
    bool ok = false;
    const uint value = digits.toUInt(&ok, 16);
    // The limit lies one below the largest int32_t, so ParseRangeLine can add 1 for its exclusive
    // end without overflow.
    if (!ok || value > 0x7FFFFFFE) throw Platform::FormatError(QStringLiteral("'%1' is not a hexadecimal code point.").arg(field));
    return static_cast<int32_t>(value);
}

CharacterCategory CharacterCategory::Parse(const QString& text) {
    CharacterCategory result;
    std::vector<Range> ranges;
    for (QStringView rawLine : QStringView(text).split(u'\n')) {
        // Trimming also removes the carriage return of a CRLF line.
        const QString line = rawLine.trimmed().toString();
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        const QStringList fields = line.split(WhiteSpace(), Qt::SkipEmptyParts);
        if (line.startsWith(QStringLiteral("0x"))) {
            ranges.push_back(ParseRangeLine(line, fields));
        } else {
            const CategoryInfo info = ParseDefinitionLine(line, fields);
            // A later definition of the same category replaces the earlier one.
            result.m_infos[info.Type] = info;
        }
    }
    for (const Range& range : ranges) {
        result.m_boundaries.push_back(range.Begin);
        result.m_boundaries.push_back(range.End);
    }
    // Ranges 10..19 and 15..29 give the boundaries 10, 15, 20, 30. Categories can change only at
    // these points, so each segment is uniform.
    std::sort(result.m_boundaries.begin(), result.m_boundaries.end());
    result.m_boundaries.erase(std::unique(result.m_boundaries.begin(), result.m_boundaries.end()), result.m_boundaries.end());
    result.m_segments.assign(result.m_boundaries.size(), 0);
    for (const Range& range : ranges) {
        // The range's start is itself a boundary, so the search lands exactly on it. In the
        // example the segment from 15 receives both ranges' flags.
        auto at = std::lower_bound(result.m_boundaries.begin(), result.m_boundaries.end(), range.Begin);
        for (auto i = size_t(at - result.m_boundaries.begin()); i < result.m_boundaries.size() && result.m_boundaries[i] < range.End; ++i)
            result.m_segments[i] |= range.Types;
    }
    // Gaps between ranges and the segment after the last end collected no flags.
    for (CategoryType& segment : result.m_segments) {
        if (segment == 0) segment = Categories::Default;
    }
    result.m_bmp.resize(kTableSize);
    for (int32_t c = 0; c < kTableSize; ++c) result.m_bmp[c] = result.LookUp(c);
    return result;
}

CategoryType CharacterCategory::LookUp(int32_t codePoint) const {
    // The first boundary above the code point ends its segment, so the one before it is wanted: 17
    // finds 20 and reads the segment from 15. Below the first boundary, or with no ranges, the
    // answer is Default.
    const auto at = std::upper_bound(m_boundaries.begin(), m_boundaries.end(), codePoint);
    if (at == m_boundaries.begin()) return Categories::Default;
    return m_segments[size_t(at - m_boundaries.begin()) - 1];
}

}  // namespace Lexiwand::Core::Segmentation::Japanese::Sudachi
