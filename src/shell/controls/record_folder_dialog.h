// The folder chooser for the output folder, titled in the interface language.
#pragma once

#include <QString>

#include <optional>

class QWidget;

namespace sonbrook {

// The chosen folder, or nothing when the user cancels.
std::optional<QString> chooseRecordFolder(QWidget* parent, const QString& lang, const QString& startFolder);

} // namespace sonbrook
