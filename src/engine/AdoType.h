#pragma once

#include <QString>

namespace tw::engine {

// The data type codes that callers see in a field's Type, as ADO numbers them.
// Every backend maps its own column types onto these in one function of its own.
namespace AdoType {
inline constexpr int Empty = 0;
inline constexpr int SmallInt = 2;         // 16-bit integer
inline constexpr int Integer = 3;          // 32-bit integer
inline constexpr int Single = 4;           // 32-bit float
inline constexpr int Double = 5;           // 64-bit float
inline constexpr int Currency = 6;         // fixed point, 4 decimals
inline constexpr int Date = 7;             // date and time
inline constexpr int Boolean = 11;         // yes/no
inline constexpr int Variant = 12;         // no declared type
inline constexpr int Decimal = 14;         // scaled decimal
inline constexpr int UnsignedTinyInt = 17; // byte
inline constexpr int BigInt = 20;          // 64-bit integer
inline constexpr int Guid = 72;            // replication id
inline constexpr int Binary = 128;         // fixed binary
inline constexpr int Numeric = 131;        // exact numeric
inline constexpr int VarWChar = 202;       // text
inline constexpr int LongVarWChar = 203;   // memo / long text
inline constexpr int VarBinary = 204;      // binary
inline constexpr int LongVarBinary = 205;  // OLE object / blob
} // namespace AdoType

// True for types whose values are bytes rather than something a person reads.
bool isBinaryAdoType(int adoType);

} // namespace tw::engine
