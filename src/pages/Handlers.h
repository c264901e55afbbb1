#pragma once

#include <functional>

class QAbstractButton;

namespace tw::core {
class UserMessages;
}

namespace tw::pages {

using core::UserMessages;

// Runs a handler so that nothing thrown leaves it: a failure is shown as a plain message.
void guarded(UserMessages& messages, const std::function<void()>& handler);

// Connects the button's click to the handler, guarded.
void onClick(QAbstractButton& button, UserMessages& messages, std::function<void()> handler);

} // namespace tw::pages
