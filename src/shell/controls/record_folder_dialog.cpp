#include "shell/controls/record_folder_dialog.h"

#include <QFileDialog>

namespace sonbrook {

std::optional<QString> chooseRecordFolder(QWidget* parent, const QString& lang, const QString& startFolder)
{
    QString title;
    if (lang == QLatin1String("fr"))
        title = QStringLiteral("Selectionner votre répertoire d'enregistrement");
    else if (lang == QLatin1String("en"))
        title = QStringLiteral("Select the record directory");
    const QString folder = QFileDialog::getExistingDirectory(
        parent, title, startFolder, QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

} // namespace sonbrook
