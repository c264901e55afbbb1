#pragma once

#include <QVariant>
#include <functional>

class QListWidget;

namespace tw::pages {

// Keeps an element only where no later element equals it, so each value stands at its last
// occurrence and the kept elements keep their order.
QVariantList UniqueValues(const QVariantList& values);

// Removes from `target` every entry whose text equals (case-sensitively) an entry of
// `reference`. `yield` runs once per target entry; when it answers false the removal stops and
// nothing is removed.
void RemoveDuplicates(QListWidget& target, const QListWidget& reference,
                      const std::function<bool()>& yield);

} // namespace tw::pages
