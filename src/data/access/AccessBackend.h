#pragma once

#include "../Backend.h"
#include "../DatabaseFile.h"

#include <memory>

namespace tw::data {

// Whether this build reads Access (Jet and ACE) files with its own engine.
bool accessEngineAvailable();

// Opens a Jet 3, Jet 4 or ACE file with the native engine, or throws EngineError.
std::shared_ptr<Backend> openAccessFile(const OpenRequest& request);

} // namespace tw::data
