// Every message box of the program goes through showMessageBox, so tests can answer them.
#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>
#include <memory>

namespace sonbrook {

struct MessageBoxRequest {
    QWidget* owner = nullptr;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title; // empty: the system's default caption
    QString text;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QString details;                                                // the box's details pane; empty: none
    QList<QPair<QMessageBox::StandardButton, QString>> buttonTexts; // standard buttons with texts of their own
};

using MessageBoxHandler = std::function<QMessageBox::StandardButton(const MessageBoxRequest&)>;

// Shows the box modally and returns the button pressed.
QMessageBox::StandardButton showMessageBox(QWidget* owner, const QString& text,
                                           QMessageBox::Icon icon = QMessageBox::NoIcon, const QString& title = {},
                                           QMessageBox::StandardButtons buttons = QMessageBox::Ok);

QMessageBox::StandardButton showMessageBox(const MessageBoxRequest& request);

// The box that showMessageBox shows for `request`, not shown yet.
std::unique_ptr<QMessageBox> messageBoxFor(const MessageBoxRequest& request);

// Replaces the way boxes are shown (an empty handler restores the real boxes);
// returns the previous handler.
MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler);

} // namespace sonbrook
