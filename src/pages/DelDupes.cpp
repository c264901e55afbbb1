/*
 * Removes from one list the entries whose text also appears in another, first collecting the
 * matching rows and then deleting them from the highest row down.
 */
#include "pages/DelDupes.h"

#include "pages/ListBox.h"

#include <QListWidget>

namespace tw::pages {

QVariantList UniqueValues(const QVariantList& values) {
    QVariantList kept;
    for (qsizetype i = 0; i < values.size(); ++i) {
        bool laterEqual = false;
        for (qsizetype j = i + 1; j < values.size() && !laterEqual; ++j)
            laterEqual = values[j] == values[i];
        if (!laterEqual)
            kept << values[i];
    }
    return kept;
}

void RemoveDuplicates(QListWidget& target, const QListWidget& reference,
                      const std::function<bool()>& yield) {
    QVariantList indexes;
    const int targetCount = target.count();
    for (int i = 0; i < targetCount; ++i) {
        if (!yield())
            return;
        // The yield may have let the person change either list; read them as they stand now.
        if (i >= target.count())
            break;
        for (int j = 0; j < reference.count(); ++j)
            if (reference.item(j)->text() == target.item(i)->text())
                indexes << i;
    }
    // A row that matches several reference entries is recorded once per match; ascending indexes
    // {2, 2, 5} become {2, 5}, and removing 5 before 2 keeps row 2 in place.
    const QVariantList unique = UniqueValues(indexes);
    for (qsizetype k = unique.size() - 1; k >= 0; --k)
        removeRow(target, unique[k].toInt());
}

} // namespace tw::pages
