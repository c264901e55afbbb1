/*
 * Builds the two page layouts: makeJet3 fills the Jet 3 values field by field, and every later
 * version uses the struct's defaults. forVersion builds each once as a function-local static, and
 * forFile copies one and applies the header's code page when it is nonzero.
 */
#include "engines/access/file/JetFormat.h"

namespace tw::access {

namespace {

JetFormat makeJet3() {
    JetFormat f;
    f.jet3 = true;
    f.pageSize = 2048;
    f.dataRowCount = 8;
    f.dataRowTable = 10;
    f.tdefRowCount = 12;
    f.tdefMaxCols = 21;
    f.tdefNumVar = 23;
    f.tdefNumCols = 25;
    f.tdefLogicalIndexes = 27;
    f.tdefRealIndexes = 31;
    f.tdefOwnedPages = 35;
    f.tdefIndexEntries = 43;
    f.realIndexEntrySize = 8;
    f.columnEntrySize = 18;
    f.colNumber = 1;
    f.colVarSlot = 3;
    f.colPrecision = 9;
    f.colScale = 10;
    f.colFlags = 13;
    f.colExtraFlags = 0; // none in Jet 3
    f.colFixedOffset = 14;
    f.colLength = 16;
    f.rowCountSize = 1;
    return f;
}

} // namespace

const JetFormat& JetFormat::forVersion(JetVersion version) {
    static const JetFormat jet3 = makeJet3();
    static const JetFormat jet4;
    // Every version but Jet3, the ACE ones included, gets the default layout.
    return version == JetVersion::Jet3 ? jet3 : jet4;
}

JetFormat JetFormat::forFile(JetVersion version, std::uint16_t codePage) {
    JetFormat format = forVersion(version);
    if (codePage != 0)
        format.codePage = codePage;
    return format;
}

} // namespace tw::access
