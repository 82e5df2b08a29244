/*
 * Turns the JSON configuration of a model folder into a checked GenAiConfig, or throws InvalidData
 * at the first entry that breaks a rule. Load checks the file size and hands the bytes to Parse,
 * which walks the root, "model" and "decoder" objects through small readers that each validate one
 * kind of value. Names that are absent keep the defaults of the struct, while required counts and
 * ids have no fallback. ReadStopTokens takes a shorter path through the same helpers and needs
 * only the token ids of "model".
 */
#include "Utils/TranslateGemma/GenAiConfig.h"

#include "Platform/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace Lexiwand::Utils::TranslateGemma {

using Platform::InvalidData;

namespace {
// 1,048,576 bytes. Load compares the size before it reads, so a huge file is never pulled into
// memory.
constexpr qint64 kMaxConfigBytes = 1 << 20;

// Being noreturn lets callers use a value right after their check without an else branch.
[[noreturn]] void Fail(const QString& what) { throw InvalidData(QStringLiteral("genai_config.json: ") + what); }

// A missing key gives an undefined value, which is not an object either, so one test covers both
// cases.
QJsonObject ObjectAt(const QJsonObject& parent, const QString& key) {
    const QJsonValue value = parent.value(key);
    if (!value.isObject()) Fail(QStringLiteral("\"%1\" is missing or not an object").arg(key));
    return value.toObject();
}

// JSON numbers arrive as doubles: 3.0 passes and 3.5 does not. The magnitude bound keeps a later
// toInt() within 32 bits; it also turns away -2147483648.
bool IsInteger(const QJsonValue& value) {
    return value.isDouble() && std::floor(value.toDouble()) == value.toDouble() && std::abs(value.toDouble()) < 2147483648.0;
}

// The minimum is inclusive. Counts pass 1 so that zero layers or heads are refused, while token
// ids keep the default of 0.
int IntegerAt(const QJsonObject& parent, const QString& key, int minimum = 0) {
    const QJsonValue value = parent.value(key);
    if (!IsInteger(value) || value.toInt() < minimum) Fail(QStringLiteral("\"%1\" is missing or not a valid integer").arg(key));
    return value.toInt();
}

// Only a key that is absent yields the fallback. A key that is present with null, a number or an
// empty string fails, so a damaged entry is not mistaken for an omitted one.
QString NameAt(const QJsonObject& parent, const QString& key, const QString& fallback, bool required = false) {
    const QJsonValue value = parent.value(key);
    if (value.isUndefined()) {
        if (required) Fail(QStringLiteral("\"%1\" is missing").arg(key));
        return fallback;
    }
    if (!value.isString() || value.toString().isEmpty()) Fail(QStringLiteral("\"%1\" is not a name").arg(key));
    return value.toString();
}

// Counting the percent signs as well as "%d" leaves no other placeholder: "present.%d.key" passes,
// "%d.%s" and "%5d" fail. LayerName relies on this to make exactly one substitution.
QString LayerPattern(const QJsonObject& parent, const QString& key, const QString& fallback) {
    const QString pattern = NameAt(parent, key, fallback);
    if (pattern.count(QStringLiteral("%d")) != 1 || pattern.count(u'%') != 1)
        Fail(QStringLiteral("\"%1\" must hold exactly one %d").arg(key));
    return pattern;
}

// Walks the keys that are present rather than looking up known ones, so an unknown key reaches the
// final else and fails. Options that do not appear stay unset, which GenAiModel::Load reads as
// "keep the default".
GenAiSessionOptions ReadSessionOptions(const QJsonObject& options) {
    GenAiSessionOptions session;
    for (auto it = options.begin(); it != options.end(); ++it) {
        const QString key = it.key();
        const QJsonValue value = it.value();
        // The integer test has to come first: toInt() returns 0 for text or a fraction, which
        // would pass a range starting at 0.
        auto integer = [&](int low, int high) {
            if (!IsInteger(value) || value.toInt() < low || value.toInt() > high)
                Fail(QStringLiteral("session option \"%1\" is out of range").arg(key));
            return value.toInt();
        };
        auto boolean = [&] {
            if (!value.isBool()) Fail(QStringLiteral("session option \"%1\" is not true or false").arg(key));
            return value.toBool();
        };
        // Checked for its type and then dropped; the result has no field for it.
        if (key == u"log_id") {
            if (!value.isString()) Fail(QStringLiteral("session option \"log_id\" is not text"));
        } else if (key == u"provider_options") {
            // Only the processor runs models here: any named provider would go unused or, worse, be
            // something the folder asks us to load.
            if (!value.isArray()) Fail(QStringLiteral("\"provider_options\" is not a list"));
            // An empty list passes, and so does [{"cpu": {}}]. An entry naming two providers fails
            // on its size even if one of them is "cpu".
            for (const QJsonValue provider : value.toArray()) {
                const QJsonObject entry = provider.toObject();
                if (!provider.isObject() || entry.size() != 1 || !entry.contains(QStringLiteral("cpu")))
                    Fail(QStringLiteral("execution providers other than the CPU are refused"));
            }
        } else if (key == u"intra_op_num_threads") {
            session.IntraOpThreads = integer(0, 64);
        } else if (key == u"inter_op_num_threads") {
            session.InterOpThreads = integer(0, 64);
        } else if (key == u"enable_cpu_mem_arena") {
            session.MemoryArena = boolean();
        } else if (key == u"enable_mem_pattern") {
            session.MemoryPattern = boolean();
        } else if (key == u"log_severity_level") {
            session.LogSeverity = integer(0, 4);
        } else if (key == u"graph_optimization_level") {
            // A value that is not text becomes an empty string here, which is not in the list and
            // so fails below.
            const QString level = value.toString();
            static const QStringList levels{QStringLiteral("ORT_DISABLE_ALL"), QStringLiteral("ORT_ENABLE_BASIC"),
                                            QStringLiteral("ORT_ENABLE_EXTENDED"), QStringLiteral("ORT_ENABLE_ALL")};
            const qsizetype index = levels.indexOf(level);
            if (index < 0) Fail(QStringLiteral("session option \"graph_optimization_level\" is not known"));
            // The list position equals the runtime's enum value for the first three levels;
            // "enable all" is 99 there, not 3.
            session.GraphOptimizationLevel = index == 3 ? 99 : static_cast<int>(index);
        } else {
            Fail(QStringLiteral("session option \"%1\" is refused").arg(key));
        }
    }
    return session;
}

// An array or other non-object at the top level is refused along with malformed text, so callers
// can look up keys at once.
QJsonObject ParseObject(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        Fail(QStringLiteral("not a JSON object (%1)").arg(error.errorString()));
    return document.object();
}

// The padding token, then the end-of-sequence token or tokens of the "model" object.
std::vector<int32_t> StopTokensOf(const QJsonObject& model) {
    // The padding id must stay in front, because Parse takes PadTokenId from the first element. It
    // also counts as a stop token during generation.
    std::vector<int32_t> stops{IntegerAt(model, QStringLiteral("pad_token_id"))};
    // Both forms are accepted: with pad 0, the number 1 gives {0, 1} and the list [1, 106] gives
    // {0, 1, 106}. Duplicates are kept, which does not matter to a membership search.
    const QJsonValue eos = model.value(QStringLiteral("eos_token_id"));
    if (eos.isArray()) {
        if (eos.toArray().isEmpty()) Fail(QStringLiteral("\"eos_token_id\" is an empty list"));
        for (const QJsonValue id : eos.toArray()) {
            if (!IsInteger(id) || id.toInt() < 0) Fail(QStringLiteral("\"eos_token_id\" holds a value that is not a token id"));
            stops.push_back(id.toInt());
        }
    } else if (IsInteger(eos) && eos.toInt() >= 0) {
        stops.push_back(eos.toInt());
    } else {
        Fail(QStringLiteral("\"eos_token_id\" is missing or not a token id"));
    }
    return stops;
}
}  // namespace

// Works on a configuration without a "decoder" object, since only "model" is looked up.
std::vector<int32_t> GenAiConfig::ReadStopTokens(const QByteArray& json) {
    return StopTokensOf(ObjectAt(ParseObject(json), QStringLiteral("model")));
}

GenAiConfig GenAiConfig::Parse(const QByteArray& json) {
    GenAiConfig config;
    const QJsonObject root = ParseObject(json);
    const QJsonObject model = ObjectAt(root, QStringLiteral("model"));
    config.StopTokens = StopTokensOf(model);
    config.PadTokenId = config.StopTokens.front();
    const QJsonObject decoder = ObjectAt(model, QStringLiteral("decoder"));
    config.ContextLength = IntegerAt(model, QStringLiteral("context_length"), 1);
    if (model.contains(QStringLiteral("vocab_size"))) config.VocabularySize = IntegerAt(model, QStringLiteral("vocab_size"), 1);
    config.DecoderFile = NameAt(decoder, QStringLiteral("filename"), {}, true);
    // The name is later joined to the folder path, so separators of either kind are refused. The
    // leading dot rule excludes "." and ".." too.
    if (config.DecoderFile.contains(u'/') || config.DecoderFile.contains(u'\\') || config.DecoderFile.startsWith(u'.'))
        Fail(QStringLiteral("the decoder file must be a plain file name inside the model folder"));
    config.Layers = IntegerAt(decoder, QStringLiteral("num_hidden_layers"), 1);
    config.KeyValueHeads = IntegerAt(decoder, QStringLiteral("num_key_value_heads"), 1);
    config.HeadSize = IntegerAt(decoder, QStringLiteral("head_size"), 1);
    const QJsonObject inputs = ObjectAt(decoder, QStringLiteral("inputs"));
    const QJsonObject outputs = ObjectAt(decoder, QStringLiteral("outputs"));
    // Each default is passed in as its own fallback, so the struct in the header is the one place
    // where default names are written.
    config.InputIds = NameAt(inputs, QStringLiteral("input_ids"), config.InputIds);
    config.AttentionMask = NameAt(inputs, QStringLiteral("attention_mask"), config.AttentionMask);
    // The fallback is empty on purpose: no name means that the decoder is given no position input,
    // and the later steps test for that.
    config.PositionIds = NameAt(inputs, QStringLiteral("position_ids"), {});
    config.PastKeyNames = LayerPattern(inputs, QStringLiteral("past_key_names"), config.PastKeyNames);
    config.PastValueNames = LayerPattern(inputs, QStringLiteral("past_value_names"), config.PastValueNames);
    config.Logits = NameAt(outputs, QStringLiteral("logits"), config.Logits);
    config.PresentKeyNames = LayerPattern(outputs, QStringLiteral("present_key_names"), config.PresentKeyNames);
    config.PresentValueNames = LayerPattern(outputs, QStringLiteral("present_value_names"), config.PresentValueNames);
    if (decoder.contains(QStringLiteral("session_options")))
        config.Session = ReadSessionOptions(ObjectAt(decoder, QStringLiteral("session_options")));
    // This section is optional. If it is missing or not an object, the lookup runs on an empty
    // object and yields false.
    const QJsonObject search = root.value(QStringLiteral("search")).toObject();
    config.SharedKeyValueBuffer = search.value(QStringLiteral("past_present_share_buffer")).toBool(false);
    return config;
}

GenAiConfig GenAiConfig::Load(const QString& folder) {
    const QString path = QDir(folder).filePath(QStringLiteral("genai_config.json"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw Platform::FileNotFound(QStringLiteral("Cannot read %1").arg(path));
    if (file.size() > kMaxConfigBytes) Fail(QStringLiteral("the file is too large"));
    return Parse(file.readAll());
}

// Works on a copy because replace() edits in place: "present.%d.key" with layer 7 gives
// "present.7.key".
QString GenAiConfig::LayerName(const QString& pattern, int layer) {
    QString name = pattern;
    return name.replace(QStringLiteral("%d"), QString::number(layer));
}

}  // namespace Lexiwand::Utils::TranslateGemma
