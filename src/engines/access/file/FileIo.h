#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

namespace tw::access {

// Checked writing to a file descriptor. Every call here either did all of its work or throws
// an EngineError whose text says what went wrong in words a person can act on (a full disk,
// a quota, a size limit), so that no short write can pass unnoticed.

// The reason for `error` (an errno value) as a plain phrase.
QString ioReason(int error);

// Writes all `length` bytes at `offset`; `name` names the file in the message.
void writeFully(int fd, std::uint64_t offset, const void* data, std::size_t length,
                const QString& name);
// Closes the descriptor; a failed close can be a write that never reached the disk.
void closeChecked(int fd, const QString& name);
// Makes the folder's entries durable (a rename, a new file). File systems that cannot sync a
// folder (they answer EINVAL) keep their entries as durable as they make them anyway.
void syncFolder(const QString& folder);

} // namespace tw::access
