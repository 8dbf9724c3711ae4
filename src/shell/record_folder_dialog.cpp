/*
 * Asks the user for an existing folder, titled in the given language and starting at startFolder,
 * and returns it; a cancelled dialog gives an empty string from Qt, which becomes no value.
 */
#include "shell/record_folder_dialog.h"

#include <QFileDialog>

namespace sonbrook {

std::optional<QString> chooseRecordFolder(QWidget* parent, Language language, const QString& startFolder)
{
    const QString title = language == Language::French
                              ? QStringLiteral("Selectionner votre répertoire d'enregistrement")
                              : QStringLiteral("Select the record directory");
    const QString folder = QFileDialog::getExistingDirectory(
        parent, title, startFolder, QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

} // namespace sonbrook
