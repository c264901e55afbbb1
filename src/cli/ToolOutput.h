#pragma once

#include <QTextStream>

namespace tw::cli {

// A listing taken as a backup must not come out cut short and be reported good.
inline bool outputFailed(QTextStream& out) {
    return out.status() != QTextStream::Ok;
}

} // namespace tw::cli
