/*
 * Tells which ADO codes hold bytes: Binary, VarBinary and LongVarBinary.
 */
#include "engine/AdoType.h"

namespace tw::engine {

bool isBinaryAdoType(int adoType) {
    return adoType == AdoType::Binary || adoType == AdoType::VarBinary ||
           adoType == AdoType::LongVarBinary;
}

} // namespace tw::engine
