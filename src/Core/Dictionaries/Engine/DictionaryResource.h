#pragma once
// A file of a dictionary (picture, sound, style sheet…) with its MIME type.

#include <QByteArray>
#include <QString>

namespace Lexiwand::Core::Dictionaries::Engine {

class DictionaryResource {
public:
    QByteArray Data;
    QString MimeType;
};

}  // namespace Lexiwand::Core::Dictionaries::Engine
