#pragma once

#include "engines/access/file/ByteView.h"
#include "engines/access/file/JetFormat.h"
#include "engines/access/space/RowPosition.h"

#include <cstdint>
#include <vector>

namespace tw::access {

class PageFile;

// The pages a usage map marks, in ascending order. Only pages inside the file are kept
// (Access marks pages past the end as free in the global map).
std::vector<std::uint32_t> usageMapPages(PageFile& file, const JetFormat& format,
                                         RowPosition mapRow);

} // namespace tw::access
