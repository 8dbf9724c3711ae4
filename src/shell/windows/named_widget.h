// Widgets are found by their object names: tests, the language table and the settings model
// all look them up so.
#pragma once

#include <QString>

namespace sonbrook {

template <typename W>
W* named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace sonbrook
