#pragma once

#include <QString>

namespace tw::core {

// A plain message to the person: the text, an OK button, no icon, the application's title.
// The wizard shows a message box; tests record.
class UserMessages {
  public:
    virtual ~UserMessages() = default;
    virtual void showMessage(const QString& text) = 0;
};

} // namespace tw::core
