// Fixed windows keep the size they were designed at, and grow where their texts need more
// room: a larger font, a longer text in the other language. Called whenever texts or the
// controls shown change, and before the window shows.
#pragma once

#include <QLayout>
#include <QWidget>

namespace sonbrook {

inline void fitDesignedSize(QWidget* window, QSize designed)
{
    // Every control's size is computed afresh: nested layouts keep what they measured while
    // their window was hidden, or before a control in them was shown or hidden.
    for (QWidget* control : window->findChildren<QWidget*>())
        control->updateGeometry();
    for (QLayout* layout : window->findChildren<QLayout*>())
        layout->invalidate();
    window->layout()->activate();
    window->setFixedSize(designed.expandedTo(window->layout()->totalMinimumSize()));
}

} // namespace sonbrook
