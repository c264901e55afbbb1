#pragma once

#include <cstddef>
#include <cstdint>

namespace tw::access {

enum class JetVersion { Jet3, Jet4, Ace12, Ace14, Ace16, Ace17 };

// Where things sit in pages, table definitions and rows, and how text is stored. Jet 3
// (Access 97) has smaller pages, narrower fields and text in the file's code page; Jet 4 and
// every ACE version share one layout and store text as Unicode.
struct JetFormat {
    bool jet3 = false;
    std::uint16_t codePage = 1252; // of Jet 3 text
    std::size_t pageSize = 4096;

    // Data pages.
    std::size_t dataRowCount = 12;
    std::size_t dataRowTable = 14;

    // Table definition.
    std::size_t tdefRowCount = 16;
    std::size_t tdefMaxCols = 41;
    std::size_t tdefNumVar = 43;
    std::size_t tdefNumCols = 45;
    std::size_t tdefLogicalIndexes = 47;
    std::size_t tdefRealIndexes = 51;
    std::size_t tdefOwnedPages = 55;
    std::size_t tdefIndexEntries = 63;
    std::size_t realIndexEntrySize = 12;
    std::size_t columnEntrySize = 25;

    // Column entry.
    std::size_t colNumber = 5;
    std::size_t colVarSlot = 7;
    std::size_t colPrecision = 11;
    std::size_t colScale = 12;
    std::size_t colFlags = 15;
    std::size_t colExtraFlags = 16;
    std::size_t colFixedOffset = 21;
    std::size_t colLength = 23;

    // Rows: the column count and the variable-slot count are 1 byte in Jet 3, else 2.
    std::size_t rowCountSize = 2;

    static const JetFormat& forVersion(JetVersion version);
    // The layout of the version with the code page that the file's header names.
    static JetFormat forFile(JetVersion version, std::uint16_t codePage);
};

} // namespace tw::access
