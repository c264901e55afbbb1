#pragma once

#include "engine/EngineError.h"

#include <functional>

namespace fixture {

// The number of the EngineError that `action` throws, or 0 when it throws none; the
// description too, when asked for.
inline long errorNumberOf(const std::function<void()>& action, QString* description = nullptr) {
    try {
        action();
    } catch (const tw::engine::EngineError& error) {
        if (description)
            *description = error.description();
        return error.number();
    }
    return 0;
}

} // namespace fixture
