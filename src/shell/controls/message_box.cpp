/*
 * Routes every message box through one function, so a replaceable handler, held in a
 * function-local static, can answer in place of a real box. Without a handler, a QMessageBox is
 * built from the request and run modally.
 */
#include "shell/controls/message_box.h"

#include <QAbstractButton>

namespace sonbrook {

namespace {

MessageBoxHandler& currentHandler()
{
    // Created on first use and empty, so real boxes are shown until a handler is set.
    static MessageBoxHandler handler;
    return handler;
}

} // namespace

QMessageBox::StandardButton showMessageBox(QWidget* owner, const QString& text, QMessageBox::Icon icon,
                                           const QString& title, QMessageBox::StandardButtons buttons)
{
    return showMessageBox(MessageBoxRequest{owner, icon, title, text, buttons, {}, {}});
}

QMessageBox::StandardButton showMessageBox(const MessageBoxRequest& request)
{
    if (currentHandler())
        return currentHandler()(request);
    // The box is deleted when the returned pointer goes out of scope after exec.
    return static_cast<QMessageBox::StandardButton>(messageBoxFor(request)->exec());
}

std::unique_ptr<QMessageBox> messageBoxFor(const MessageBoxRequest& request)
{
    auto box = std::make_unique<QMessageBox>(request.icon, request.title, request.text, request.buttons, request.owner);
    box->setDetailedText(request.details);
    // A text for a button not among the request's buttons is skipped, because button() returns
    // null for it.
    for (const auto& [button, text] : request.buttonTexts)
        if (QAbstractButton* shown = box->button(button))
            shown->setText(text);
    return box;
}

MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler)
{
    // Returns the old handler so a caller can restore it.
    return std::exchange(currentHandler(), std::move(handler));
}

} // namespace sonbrook
