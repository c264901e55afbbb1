/*
 * Runs button handlers so that no exception escapes a click: onClick routes each click through
 * guarded, which shows any failure as a message and swallows even a failing message.
 */
#include "pages/Handlers.h"

#include "core/Steps.h"
#include "core/UserMessages.h"

#include <QAbstractButton>

namespace tw::pages {

void guarded(UserMessages& messages, const std::function<void()>& handler) {
    try {
        handler();
    } catch (...) {
        try {
            messages.showMessage(core::currentFailureDescription());
        } catch (...) {
            // Nothing more can be said; the program goes on.
        }
    }
}

void onClick(QAbstractButton& button, UserMessages& messages, std::function<void()> handler) {
    // The button is the connection's context, so the connection ends with it, and `messages` must
    // outlive it.
    QObject::connect(&button, &QAbstractButton::clicked, &button,
                     [&messages, handler = std::move(handler)] { guarded(messages, handler); });
}

} // namespace tw::pages
