#pragma once
// The files of Debian's stardict-czech (18,259 words; "540" is its first headword) as archive
// items under a folder (or at the root for an empty prefix), read from the test data cache.

#include "support/TestArchives.h"
#include "support/TestSupport.h"

#include <QFile>

#include <stdexcept>
#include <vector>

namespace Lexiwand::Testing {

inline std::vector<ArchiveItem> CzechArchiveItems(const QString& prefix) {
    std::vector<ArchiveItem> items;
    for (const char* name : {"czech-cizi.ifo", "czech-cizi.idx", "czech-cizi.dict.dz"}) {
        QFile file(TestDataDir() + QStringLiteral("/dictionaries/czech/") + QString::fromLatin1(name));
        if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("czech test data missing");
        const QString key = prefix.isEmpty() ? QString::fromLatin1(name) : prefix + u'/' + QString::fromLatin1(name);
        items.push_back({key, file.readAll()});
    }
    return items;
}

}  // namespace Lexiwand::Testing
