#pragma once

#include "engines/access/file/ByteView.h"
#include "engines/access/file/JetFormat.h"

#include <QHash>
#include <QString>
#include <vector>

namespace tw::access {

// One block of an object's property list (MSysObjects.LvProp): the properties of the
// table itself or of one of its columns, by property name, as stored bytes.
struct PropertyBlock {
    QString name; // the column's name; empty or the table's name for the table itself
    QHash<QString, QByteArray> values;
};

// Reads a property list: "MR2\0" (or "KKD\0" in Jet 3), then chunks of a 32-bit length and
// a 16-bit type: 0x80 lists the property names, 0x00-0x02 hold one block each.
std::vector<PropertyBlock> readPropertyBlocks(ByteView bytes, const JetFormat& format);

} // namespace tw::access
