// The folder chooser for the output folder, titled in the interface language.
#pragma once

#include "texts/language.h"

#include <QString>

#include <optional>

class QWidget;

namespace sonbrook {

// The chosen folder, or nothing when the user cancels.
std::optional<QString> chooseRecordFolder(QWidget* parent, Language language, const QString& startFolder);

} // namespace sonbrook
