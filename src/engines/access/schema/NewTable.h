#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace tw::access {

// The kinds of field a new table can have.
// AutoNumber: a Long that the table numbers itself (1, 2, ... unless given); GuidAutoNumber:
// a GUID (Replication ID) that gets a new random value unless given.
enum class NewFieldKind { Text, Long, AutoNumber, GuidAutoNumber, DateTime, YesNo, Memo };

struct NewField {
    QString name;
    NewFieldKind kind = NewFieldKind::Text;
    int textLength = 255; // characters; Text fields only
};

// A table to create: its fields in order and, when not empty, the fields of its primary key.
struct NewTable {
    QString name;
    std::vector<NewField> fields;
    QStringList primaryKey;
    // Fields that each get an index of their own (not unique), named after the field.
    QStringList indexedFields;
};

} // namespace tw::access
