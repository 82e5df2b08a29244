#pragma once
// Small Chinese models written for the tests, and compact golden strings of segmenter results.

#include "Core/Segmentation/Chinese/Token.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <ostream>
#include <stdexcept>
#include <vector>

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace Lexiwand::Testing::Chinese {

// Frequencies add up to 5, so that a word of frequency 5 scores exactly 0 on the route and ties
// can be built: 甲/乙/甲乙 tie; 戊己 is a word none of whose parts is; 庚辛 is a word that the route
// cuts into its two far more frequent characters; 丙 (negative) is only a prefix of 丙丁.
inline const QByteArray kDict =
    "甲 5 n\n乙 5\n甲乙 5\n戊己 100\n庚 1000\n辛 1000\n庚辛 1\n丙丁 20\n丙 -2131\n";

// Every score of 七 ties, so decoding rests on the tie rules alone; 丁 differs only in that S emits
// it less readily. Every state emits 八 with a score that is not a number.
inline const QByteArray kHmm =
    "start B 0\nstart M 0\nstart E 0\nstart S 0\n"
    "trans BE 0\ntrans BM 0\ntrans EB 0\ntrans ES 0\ntrans MM 0\ntrans ME 0\ntrans SB 0\ntrans SS 0\n"
    "emit B 丁 0\nemit M 丁 0\nemit E 丁 0\nemit S 丁 -1\n"
    "emit B 七 0\nemit M 七 0\nemit E 七 0\nemit S 七 0\n"
    "emit B 八 NaN\nemit M 八 NaN\nemit E 八 NaN\nemit S 八 NaN\n";

inline const QByteArray kPinyin = "甲\tjia3\n乙\tyi3\n甲乙\tjia3 yi3\n戊\twu4\n己\tji3\n𠀀\tqiu1\n";

inline void WriteFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw std::runtime_error("cannot write a test file");
    file.write(content);
}

// Writes the three model files into `folder` (created when missing).
inline void WriteModel(const QString& folder, const QByteArray& dict = kDict, const QByteArray& hmm = kHmm,
                       const QByteArray& pinyin = kPinyin) {
    QDir().mkpath(folder);
    WriteFile(folder + QStringLiteral("/dict.txt"), dict);
    WriteFile(folder + QStringLiteral("/hmm.txt"), hmm);
    WriteFile(folder + QStringLiteral("/pinyin.txt"), pinyin);
}

// "甲乙[0,2)/丙[2,3)": each token's text and span.
inline QString Golden(const QString& text, const std::vector<Core::Segmentation::Chinese::Token>& tokens) {
    QStringList parts;
    for (const auto& t : tokens) parts << QStringLiteral("%1[%2,%3)").arg(text.mid(t.Begin, t.End - t.Begin)).arg(t.Begin).arg(t.End);
    return parts.join(u'/');
}

}  // namespace Lexiwand::Testing::Chinese
