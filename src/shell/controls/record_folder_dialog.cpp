/*
 * Asks for an output folder with a directory-only dialog titled in the given language.
 */
#include "shell/controls/record_folder_dialog.h"
#include "texts/message_texts.h"

#include <QFileDialog>

namespace sonbrook {

std::optional<QString> chooseRecordFolder(QWidget* parent, Language language, const QString& startFolder)
{
    const QString title = messageText(Message::RecordFolderTitle, language);
    const QString folder = QFileDialog::getExistingDirectory(
        parent, title, startFolder, QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    // Cancelling yields an empty string, which becomes nullopt.
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

} // namespace sonbrook
