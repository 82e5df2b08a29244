// Dictionaries crafted to cost gigabytes or hours: each file is made here, under 1 MB, and opened
// and looked up by the lexiwand-lookup tool in a child process, whose time and peak memory are
// measured. Every file must open or fail with the format's error, and give its answer (capped
// when it would be huge), well inside the bounds below.

#include "EngineTestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {
using namespace Lexiwand::Testing::DictionaryFiles;

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LEXIWAND_HOSTILE_ASAN 1
#endif
#endif
#ifdef LEXIWAND_HOSTILE_ASAN
constexpr double kSlack = 3.0;  // the sanitizer's own time and shadow memory
#else
constexpr double kSlack = 1.0;
#endif
constexpr double kMaxSeconds = 2.0 * kSlack;
constexpr int64_t kMaxPeakKiB = int64_t(300 * 1024 * kSlack);
// A runaway child is stopped well before it can hurt the machine; the wall-time stop leaves room
// for a loaded machine.
constexpr int64_t kKillKiB = 3 * kMaxPeakKiB;
constexpr double kKillSeconds = 10 * kMaxSeconds;

// ---- the generator -------------------------------------------------------------------------

void U16(QByteArray& out, uint64_t v) { out.append(char(v >> 8)).append(char(v)); }
void U32(QByteArray& out, uint64_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.append(char(v >> shift));
}
void U64(QByteArray& out, uint64_t v) {
    for (int shift = 56; shift >= 0; shift -= 8) out.append(char(v >> shift));
}

// A zlib stream of `count` copies of `fill`, made without holding them.
QByteArray ZlibOfRepeated(int64_t count, char fill) {
    z_stream z{};
    deflateInit(&z, Z_BEST_COMPRESSION);
    const QByteArray chunk(1 << 20, fill);
    QByteArray out;
    char buffer[1 << 16];
    for (int64_t left = count; left >= 0;) {
        const int64_t take = std::min<int64_t>(left, chunk.size());
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.constData()));
        z.avail_in = uInt(take);
        left -= take;
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int status;
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            status = deflate(&z, flush);
            out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
        } while (z.avail_out == 0);
        if (flush == Z_FINISH && status == Z_STREAM_END) break;
    }
    deflateEnd(&z);
    return out;
}

QByteArray Zlib(const QByteArray& data) {
    uLongf length = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(length), '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(data.constData()),
              uLong(data.size()), 9);
    return out.left(qsizetype(length));
}

// An MDict block: method 2 (zlib), three unused bytes and a checksum, then the stream.
QByteArray MdictZlibBlock(const QByteArray& stream) { return QByteArray("\x02\0\0\0\0\0\0\0", 8) + stream; }

// An MDict version 2 file from ready key blocks (stored form, expanded size) and one record
// block of `recordBytes` given as its stored form and expanded size.
QByteArray MdictFile(const std::vector<std::pair<QByteArray, int64_t>>& keyBlocks, uint64_t entryCount,
                     const QByteArray& recordBlock, int64_t recordExpanded) {
    QByteArray table, keys;
    for (const auto& [stored, expanded] : keyBlocks) {
        U64(table, 1);
        for (int k = 0; k < 2; ++k) table += QByteArray("\0\x01" "a\0", 4);  // first and last key "a"
        U64(table, uint64_t(stored.size()));
        U64(table, uint64_t(expanded));
        keys += stored;
    }
    const QByteArray storedTable = MdictZlibBlock(Zlib(table));
    const QString headerText = QStringLiteral("<Dictionary RequiredEngineVersion=\"2.0\" Encoding=\"UTF-8\" Title=\"Hostile\"/>\r\n");
    const QByteArray header(reinterpret_cast<const char*>(headerText.utf16()), headerText.size() * 2);
    QByteArray out;
    U32(out, uint64_t(header.size()));
    out += header + QByteArray(4, '\0');
    U64(out, keyBlocks.size());
    U64(out, entryCount);
    U64(out, uint64_t(table.size()));
    U64(out, uint64_t(storedTable.size()));
    U64(out, uint64_t(keys.size()));
    out += QByteArray(4, '\0') + storedTable + keys;
    U64(out, 1);
    U64(out, entryCount);
    U64(out, 16);
    U64(out, uint64_t(recordBlock.size()));
    U64(out, uint64_t(recordBlock.size()));
    U64(out, uint64_t(recordExpanded));
    return out + recordBlock;
}

// Key blocks of nothing but zero bytes: every nine bytes are an empty key.
QByteArray MdictKeyBomb() {
    constexpr int64_t kBlock = int64_t(256) << 20;
    const QByteArray block = MdictZlibBlock(ZlibOfRepeated(kBlock, '\0'));
    return MdictFile({{block, kBlock}, {block, kBlock}, {block, kBlock}}, 0x7FFFFFFE, QByteArray(8, '\0') + "x", 1);
}

// Two hundred keys "a" whose records alternately span the whole 16 MiB record block.
QByteArray MdictOverlappingRecords() {
    constexpr int64_t kRecord = 16 << 20;
    QByteArray keys;
    for (int i = 0; i < 200; ++i) {
        U64(keys, i % 2 ? kRecord : 0);
        keys += QByteArray("a\0", 2);
    }
    const QByteArray records = MdictZlibBlock(ZlibOfRepeated(kRecord, 'x'));
    return MdictFile({{MdictZlibBlock(Zlib(keys)), keys.size()}}, 200, records, kRecord);
}

QByteArray SlobHeader() {
    QByteArray out("\x21\x2D\x31\x53\x4C\x4F\x42\x1F", 8);
    out += QByteArray(16, 'u');
    out += char(5) + QByteArray("utf-8") + char(4) + QByteArray("zlib");
    out += char(0);  // tags
    out += char(1);
    U16(out, 9);
    out += "text/html";
    U32(out, 1);  // blob count
    return out;
}

// A slob from its reference list and its store (both as the bytes after the header).
QByteArray Slob(const QByteArray& references, const QByteArray& store) {
    QByteArray out = SlobHeader();
    const int64_t storeOffset = out.size() + 16 + references.size();
    U64(out, uint64_t(storeOffset));
    U64(out, uint64_t(storeOffset + store.size()));
    return out + references + store;
}

QByteArray SlobReference(const QByteArray& key, uint32_t bin, uint16_t item) {
    QByteArray out;
    U16(out, uint64_t(key.size()));
    out += key;
    U32(out, bin);
    U16(out, item);
    return out + char(0);
}

// 32,768 references that all sit on one reference with a 64 KB key.
QByteArray SlobRepeatedReferences() {
    constexpr uint32_t kCount = 32768;
    QByteArray references;
    U32(references, kCount);
    for (uint32_t i = 0; i < kCount; ++i) U64(references, 0);
    references += SlobReference(QByteArray(65535, 'k'), 0, 0);
    QByteArray store;
    U32(store, 0);
    return Slob(references, store);
}

// A hundred items of one bin that all start at the same 16 MiB item, each keyed "a".
QByteArray SlobSharedItem() {
    constexpr uint32_t kItems = 100;
    constexpr int64_t kLength = 16 << 20;
    QByteArray references;
    U32(references, kItems);
    QByteArray list;
    for (uint32_t i = 0; i < kItems; ++i) {
        U64(references, uint64_t(list.size()));
        list += SlobReference("a", 0, uint16_t(i));
    }
    references += list;
    // The bin: item offsets (all 0), then the item: its length and its bytes.
    QByteArray head;
    for (uint32_t i = 0; i < kItems; ++i) U32(head, 0);
    U32(head, kLength);
    z_stream z{};
    deflateInit(&z, Z_BEST_COMPRESSION);
    QByteArray packed;
    char buffer[1 << 16];
    const QByteArray chunk(1 << 20, 'x');
    const auto feed = [&](const QByteArray& data, int flush) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
        z.avail_in = uInt(data.size());
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, flush);
            packed.append(buffer, qsizetype(sizeof buffer - z.avail_out));
        } while (z.avail_out == 0 || z.avail_in > 0);
    };
    feed(head, Z_NO_FLUSH);
    for (int64_t i = 0; i < kLength / chunk.size(); ++i) feed(chunk, Z_NO_FLUSH);
    feed(QByteArray(), Z_FINISH);
    deflateEnd(&z);
    QByteArray bin;
    U32(bin, kItems);
    bin += QByteArray(qsizetype(kItems), '\0');  // content types
    U32(bin, uint64_t(packed.size()));
    bin += packed;
    QByteArray store;
    U32(store, 1);
    U64(store, 0);
    return Slob(references, store + bin);
}

// One word with a thousand senses of one synset that names its hypernym a hundred times; the
// hypernym has a hundred members.
QByteArray WordNetFanOut() {
    QByteArray xml = "<?xml version=\"1.0\"?>\n<LexicalResource><Lexicon id=\"h\" label=\"Hostile\" language=\"en\">\n"
                     "<LexicalEntry id=\"w\"><Lemma writtenForm=\"w\" partOfSpeech=\"n\"/>";
    for (int i = 0; i < 1000; ++i) xml += "<Sense id=\"s" + QByteArray::number(i) + "\" synset=\"a\"/>";
    xml += "</LexicalEntry>\n";
    QByteArray members;
    for (int i = 0; i < 100; ++i) {
        members += " m" + QByteArray::number(i);
        xml += "<LexicalEntry id=\"m" + QByteArray::number(i) + "\"><Lemma writtenForm=\"member" + QByteArray::number(i) +
               "\" partOfSpeech=\"n\"/><Sense id=\"t" + QByteArray::number(i) + "\" synset=\"b\"/></LexicalEntry>\n";
    }
    xml += "<Synset id=\"a\" members=\"w" + members + "\"><Definition>d</Definition>";
    for (int i = 0; i < 100; ++i) xml += "<SynsetRelation relType=\"hypernym\" target=\"b\"/>";
    xml += "</Synset>\n<Synset id=\"b\" members=\"" + members.mid(1) + "\"><Definition>e</Definition></Synset>\n";
    return xml + "</Lexicon></LexicalResource>\n";
}

// One word with 500 senses, each of its own synset whose hypernym has a thousand members: half a
// million links, past the answer's cap.
QByteArray WordNetWideHypernym() {
    QByteArray xml = "<?xml version=\"1.0\"?>\n<LexicalResource><Lexicon id=\"h\" label=\"Hostile\" language=\"en\">\n"
                     "<LexicalEntry id=\"w\"><Lemma writtenForm=\"w\" partOfSpeech=\"n\"/>";
    for (int i = 0; i < 500; ++i) xml += "<Sense id=\"s" + QByteArray::number(i) + "\" synset=\"a" + QByteArray::number(i) + "\"/>";
    xml += "</LexicalEntry>\n";
    QByteArray members;
    for (int i = 0; i < 1000; ++i) {
        members += " m" + QByteArray::number(i);
        xml += "<LexicalEntry id=\"m" + QByteArray::number(i) + "\"><Lemma writtenForm=\"member" + QByteArray::number(i) +
               "\" partOfSpeech=\"n\"/></LexicalEntry>\n";
    }
    for (int i = 0; i < 500; ++i)
        xml += "<Synset id=\"a" + QByteArray::number(i) + "\" members=\"w\"><Definition>d</Definition>"
               "<SynsetRelation relType=\"hypernym\" target=\"b\"/></Synset>\n";
    xml += "<Synset id=\"b\" members=\"" + members.mid(1) + "\"><Definition>e</Definition></Synset>\n";
    return xml + "</Lexicon></LexicalResource>\n";
}

QByteArray Dsl(const QByteArray& body) {
    return "#NAME \"Hostile\"\n#INDEX_LANGUAGE \"English\"\n#CONTENTS_LANGUAGE \"English\"\n\nw\n\t" + body + "\n";
}

QByteArray Gcide(const QByteArray& body, const QByteArray& end = "</p>\n") {
    return "<p><ent>w</ent><br/\n<hw>w</hw> " + body + end;
}

// ---- the child -----------------------------------------------------------------------------

struct Measured {
    double seconds = 0;     // wall time
    double cpuSeconds = 0;  // user and system time of the child: what the bound is about, whatever the load
    int64_t peakKiB = 0;
    bool killed = false;
    int exitCode = -1;
    QByteArray error;
    int64_t outputBytes = 0;
};

// The child's peak resident memory so far (VmHWM). Its own rusage cannot tell: the maximum
// survives exec, so it would report this process's peak whenever that is higher.
int64_t PeakKiB(pid_t pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').front().toLongLong();
    return 0;
}

// Opens `folder` and looks up `word` with lexiwand-lookup; stops it past the kill bounds.
Measured LookUpInChild(const QString& folder, const QString& word, const QString& scratch) {
    const QByteArray tool = (qEnvironmentVariable("LEXIWAND_BUILD_DIR") + QStringLiteral("/tools/lexiwand-lookup")).toLocal8Bit();
    const QByteArray out = (scratch + QStringLiteral("/out")).toLocal8Bit();
    const QByteArray err = (scratch + QStringLiteral("/err")).toLocal8Bit();
    const QByteArray folderArg = folder.toLocal8Bit();
    const QByteArray wordArg = word.toLocal8Bit();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    char* argv[] = {const_cast<char*>(tool.constData()), const_cast<char*>(folderArg.constData()),
                    const_cast<char*>(wordArg.constData()), nullptr};
    Measured measured;
    pid_t pid = 0;
    const auto start = std::chrono::steady_clock::now();
    const int spawned = posix_spawn(&pid, tool.constData(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << tool.constData();
        return measured;
    }
    // Sampled every 2 ms: memory takes milliseconds per megabyte to touch, so a runaway is seen.
    int status = 0;
    rusage usage{};
    for (;;) {
        measured.peakKiB = std::max(measured.peakKiB, PeakKiB(pid));
        if (wait4(pid, &status, WNOHANG, &usage) == pid) break;
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!measured.killed && (measured.peakKiB > kKillKiB || elapsed > kKillSeconds)) {
            measured.killed = true;
            kill(pid, SIGKILL);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    measured.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    measured.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    measured.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    measured.error = ReadFile(QString::fromLocal8Bit(err));
    measured.outputBytes = QFileInfo(QString::fromLocal8Bit(out)).size();
    return measured;
}

// ---- the table -----------------------------------------------------------------------------

// The files of a dictionary folder: name and bytes.
using Files = std::vector<std::pair<QString, QByteArray>>;

// A thousand index entries of one word that all name the same 16 MiB of a dictzip file.
Files StarDictSharedData() {
    constexpr int64_t kSize = 16 << 20;
    QByteArray idx;
    for (int i = 0; i < 1000; ++i) {
        idx += QByteArray("a\0", 2);
        U32(idx, 0);
        U32(idx, kSize);
    }
    DictzipOptions options;
    options.chunkLength = 58000;
    return {{"h.ifo", "StarDict's dict ifo file\nversion=3.0.0\nbookname=Hostile\nsametypesequence=m\n"},
            {"h.idx", idx},
            {"h.dict.dz", Dictzip(QByteArray(kSize, 'x'), options)}};
}

struct HostileCase {
    const char* name;
    std::function<Files()> make;
    const char* word;
    const char* error;  // the open's error, or null when the lookup answers
};

// A folder of one file.
std::function<Files()> One(const char* name, std::function<QByteArray()> make) {
    return [name, make] { return Files{{QString::fromLatin1(name), make()}}; };
}

TEST(HostileDictionaryTest, EveryFileOpensOrFailsAndAnswersWithinBounds) {
    const HostileCase cases[] = {
        {"mdict key-block bomb", One("h.mdx", MdictKeyBomb), "a", "impossible MDict key"},
        {"mdict overlapping records", One("h.mdx", MdictOverlappingRecords), "a", nullptr},
        {"slob repeated reference positions", One("h.slob", SlobRepeatedReferences), "k", "The slob file is damaged"},
        {"slob items sharing one item", One("h.slob", SlobSharedItem), "a", nullptr},
        {"wordnet relation fan-out", One("h.xml", WordNetFanOut), "w", nullptr},
        {"wordnet senses of a wide hypernym", One("h.xml", WordNetWideHypernym), "w", nullptr},
        {"dsl unclosed brackets", One("h.dsl", [] { return Dsl(QByteArray(800'000, '[')); }), "w", nullptr},
        {"dsl unclosed openers", One("h.dsl", [] { return Dsl(QByteArray("<<[p][s][ref][url]x").repeated(40'000)); }), "w",
         nullptr},
        {"gcide unclosed angle brackets", One("CIDE.A", [] { return Gcide(QByteArray(600'000, '<'), "\n"); }), "w", nullptr},
        {"gcide deep tags and stray closings",
         One("CIDE.A", [] { return Gcide(QByteArray("<b>").repeated(100'000) + QByteArray("</z>").repeated(100'000)); }), "w",
         nullptr},
        {"stardict entries sharing their data", StarDictSharedData, "a", nullptr},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir scratch;
        const QString folder = scratch.filePath(QStringLiteral("hostile"));
        QDir().mkpath(folder);
        qsizetype size = 0;
        for (const auto& [name, bytes] : c.make()) {
            WriteFile(folder + u'/' + name, bytes);
            size += bytes.size();
        }
        ASSERT_LT(size, 1 << 20);
        const Measured m = LookUpInChild(folder, QString::fromUtf8(c.word), scratch.path());
        std::cout << "[ hostile ] " << c.name << ": " << size / 1024 << " KB of files, " << m.cpuSeconds << " s CPU ("
                  << m.seconds << " s wall), peak "
                  << m.peakKiB / 1024 << " MB" << (m.killed ? " (stopped)" : "") << ", " << m.outputBytes / 1024
                  << " KB of HTML\n";
        EXPECT_FALSE(m.killed);
        EXPECT_LT(m.cpuSeconds, kMaxSeconds);
        EXPECT_LT(m.peakKiB, kMaxPeakKiB);
        if (c.error) {
            EXPECT_EQ(m.exitCode, 1);
            EXPECT_TRUE(m.error.contains(c.error)) << m.error.toStdString();
        } else {
            EXPECT_EQ(m.exitCode, 0) << m.error.toStdString();
            EXPECT_GT(m.outputBytes, 0);
            // A capped answer: one lookup's bytes, rendered, stay within a few times the cap.
            EXPECT_LT(m.outputBytes, int64_t(64) << 20);
        }
    }
}

}  // namespace
