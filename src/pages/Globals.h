#pragma once

#include <QString>

namespace tw::pages {

// What the pages hand on to each other and to the split run.
struct Globals {
    // The chosen table's name exactly as listed, unquoted; empty until the table page's Next.
    QString SelectedTable;
    // The chosen field between back-quotes, as the field page's Next builds it.
    QString FieldList;
};

} // namespace tw::pages
