#pragma once

#include <QString>

namespace tw::access {

// The two statements that change an Access table here, as the split writes them:
//   ALTER TABLE [t] ADD COLUMN [c] VARCHAR     (a nullable Text(255) column)
//   ALTER TABLE [t] DROP COLUMN [c]
// Names are in brackets or plain words; a final ";" is allowed. Anything else is refused
// with a message saying which statements are supported.
struct AlterTable {
    enum class Action { AddText, Drop };
    Action action = Action::AddText;
    QString table;
    QString column;

    static AlterTable parse(const QString& sql);
};

} // namespace tw::access
