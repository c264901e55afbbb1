/*
 * Maps a free-text SQLite type declaration to an ADO type code by testing substrings of its
 * trimmed upper-case form in a fixed order, where the first match wins.
 */
#include "engines/sqlite/SqliteTypes.h"

#include "engine/AdoType.h"

namespace tw::sqlite {

namespace AdoType = engine::AdoType;

int adoTypeForDeclaration(const QString& declaredType) {
    const QString t = declaredType.trimmed().toUpper();
    // A blank declaration has no affinity, so it maps to Variant.
    if (t.isEmpty())
        return AdoType::Variant;
    // These come before the bare INT test, so "BIGINT" gives BigInt, not Integer; "POINT" also
    // contains INT and gives Integer.
    if (t.contains(QLatin1String("BIGINT")) || t.contains(QLatin1String("INT8")))
        return AdoType::BigInt;
    if (t.contains(QLatin1String("SMALLINT")) || t.contains(QLatin1String("INT2")))
        return AdoType::SmallInt;
    if (t.contains(QLatin1String("TINYINT")))
        return AdoType::UnsignedTinyInt;
    if (t.contains(QLatin1String("INT")))
        return AdoType::Integer;
    // Tested before CHAR and TEXT, so "LONGTEXT" gives LongVarWChar while "VARCHAR(20)" gives
    // VarWChar.
    if (t.contains(QLatin1String("MEMO")) || t.contains(QLatin1String("CLOB")) ||
        t.contains(QLatin1String("LONGTEXT")))
        return AdoType::LongVarWChar;
    if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("TEXT")))
        return AdoType::VarWChar;
    if (t.contains(QLatin1String("BLOB")) || t.contains(QLatin1String("BINARY")))
        return AdoType::LongVarBinary;
    if (t.contains(QLatin1String("BOOL")) || t == QLatin1String("BIT") ||
        t.contains(QLatin1String("YESNO")))
        return AdoType::Boolean;
    // Reached only after the integer and text tests, so "DATETIME" gives Date but "TIMESTAMP_TEXT"
    // gives VarWChar.
    if (t.contains(QLatin1String("DATE")) || t.contains(QLatin1String("TIME")))
        return AdoType::Date;
    if (t.contains(QLatin1String("GUID")) || t.contains(QLatin1String("UUID")))
        return AdoType::Guid;
    if (t.contains(QLatin1String("CURRENCY")) || t.contains(QLatin1String("MONEY")))
        return AdoType::Currency;
    if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")) ||
        t.contains(QLatin1String("DOUB")))
        return AdoType::Double;
    if (t.contains(QLatin1String("DEC")) || t.contains(QLatin1String("NUMERIC")))
        return AdoType::Numeric;
    return AdoType::Numeric; // SQLite's NUMERIC affinity takes every other declaration
}

} // namespace tw::sqlite
