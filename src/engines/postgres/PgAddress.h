#pragma once

#include <QString>

namespace tw::pg {

// The address as messages show it: the password of the user part and of a password parameter
// replaced by asterisks. Where it cannot be told where the password ends, more is hidden, never
// less.
QString maskedAddress(const QString& uri);

// True when the user part of the address holds a character that ends that part for libpq
// ("/", "?", "#" or "@" left unencoded in the password): libpq would read a piece of the
// password as the host, port or database and could print it in its messages.
bool passwordNeedsEncoding(const QString& uri);

} // namespace tw::pg
