/*
 * Shows a message box and returns the button the user pressed, unless a handler has been installed
 * with setMessageBoxHandler; the request then goes to that handler and its answer is returned
 * instead. setMessageBoxHandler returns the handler it replaces, so a caller can put it back.
 */
#include "shell/message_box.h"

namespace sonbrook {

namespace {

// One handler for the whole program, default-constructed on first use; while it tests false, real
// boxes are shown.
MessageBoxHandler& currentHandler()
{
    static MessageBoxHandler handler;
    return handler;
}

} // namespace

QMessageBox::StandardButton showMessageBox(QWidget* owner, const QString& text, QMessageBox::Icon icon,
                                           const QString& title, QMessageBox::StandardButtons buttons)
{
    const MessageBoxRequest request{owner, icon, title, text, buttons};
    if (currentHandler())
        return currentHandler()(request);
    QMessageBox box(request.icon, request.title, request.text, request.buttons, request.owner);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler)
{
    return std::exchange(currentHandler(), std::move(handler));
}

} // namespace sonbrook
