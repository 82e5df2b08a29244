#pragma once
// Turns an AnkiCollection into the records of its collection database, and holds the text
// functions that give a note its sort field and checksum.

#include "AnkiPackage/AnkiCollection.h"
#include "AnkiPackage/CollectionFile/CollectionModel.h"

#include <QRegularExpression>
#include <QString>

namespace Lexiwand::AnkiPackage::CollectionFile {

class InternalConverter {
public:
    // Cards in deck order ("Default" first), each deck's cards in creation order; each note once,
    // where its first card is; notes without cards left out. Reads the collection's clock once for
    // the notes' modification time. Throws InvalidOperation for a collection without note types or
    // a note without field values.
    static Collection ConvertAnkiCollectionToCollection(const AnkiCollection& collection);

    // The plain text of an HTML field value: an image element or sound reference leaves its file
    // name between two spaces, other tags go, character references are decoded once. Not trimmed.
    static QString StripHtml(const QString& html);
    // The first four bytes of the SHA-1 of the UTF-8 text, read big-endian: 0 to 4294967295.
    static int64_t FieldChecksum(const QString& text);

    // The compiled patterns, shared by every thread. MediaReference: group 1 an image source,
    // group 2 a sound file name (case-insensitive). HtmlTag: "<" up to the next ">".
    // HighlightedWord: one underlined word, "<u>" to the nearest "</u>", across line breaks.
    static const QRegularExpression& MediaReference();
    static const QRegularExpression& HtmlTag();
    static const QRegularExpression& HighlightedWord();
};

}  // namespace Lexiwand::AnkiPackage::CollectionFile
