#pragma once

#include <QString>

namespace tw::sqlite {

// SQLite declares types by free text; this follows SQLite's own affinity rules and then
// picks the closest ADO code (INTEGER is taken as a 4-byte integer, BIGINT as 8 bytes).
int adoTypeForDeclaration(const QString& declaredType);

} // namespace tw::sqlite
