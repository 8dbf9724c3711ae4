// The player's session of the last run: read after the settings at start-up, written at close.
#include "shell/forms/main_window.h"

#include "player/windows/file_list_view.h"
#include "shell/controls/panel_status_bar.h"
#include "shell/core/session_file.h"
#include "shell/forms/options_dialog.h"
#include "texts/message_texts.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QSlider>

namespace sonbrook {

namespace {

QString missingFilesText(int count, Language language)
{
    return messageText(count == 1 ? Message::OneFileMissing : Message::FilesMissing, language).arg(count);
}

} // namespace

void TForm1::restoreSession()
{
    settingsVolume_ = RxSlider3->value();
    const std::optional<Session> session = readSession(sessionFilePath(paths.settingsFolder));
    if (!session)
        return;
    if (session->volume)
        RxSlider3->setValue(*session->volume);
    forms.Form2->CheckBox1->setChecked(session->karaoke);
    forms.Form2->CheckBox3->setChecked(session->replay);
    int missing = 0;
    for (const SessionRow& row : session->rows) {
        // A file moved or deleted since is left out, and counted.
        if (!QFileInfo(row.path).isFile() || !addmidistring(row.path)) {
            ++missing;
            continue;
        }
        ListView1->item(ListView1->rowCount() - 1, 0)->setCheckState(row.ticked ? Qt::Checked : Qt::Unchecked);
    }
    if (missing > 0)
        StatusBar1->setPanelText(2, missingFilesText(missing, lang));
}

void TForm1::storeSession()
{
    Session session;
    // The volume the settings file gave is not repeated: a file edited meanwhile keeps its say.
    if (RxSlider3->value() != settingsVolume_)
        session.volume = RxSlider3->value();
    session.karaoke = forms.Form2->CheckBox1->isChecked();
    session.replay = forms.Form2->CheckBox3->isChecked();
    for (int row = 0; row < ListView1->rowCount(); ++row)
        session.rows.push_back({ListView1->item(row, 2)->text(), ListView1->item(row, 0)->checkState() == Qt::Checked});
    // The program is closing: a failure can only be logged.
    if (!writeSession(sessionFilePath(paths.settingsFolder), session))
        qWarning("Sonbrook: the list could not be kept for the next start");
}

} // namespace sonbrook
