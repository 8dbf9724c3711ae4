/*
 * Adapts the main window into the host and lyrics display that the window-free player, lyrics feed
 * and level analysis call back into. Each host method reads or sets one form control: the file
 * list for rows and paths, Timer1 and Timer2 for position display and sequencing, RxSlider1–3 for
 * volumes and position, and status panels 1 and 2 for text. The object owns the feed, player,
 * level analysis and karaoke window, and is a QObject child of the form. Player changes refresh
 * the time labels and push updates to any Mpris child of the form.
 */
#include "player/windows/player_window.h"

#include "player/windows/file_list_view.h"
#include "player/windows/mpris.h"
#include "shell/controls/message_box.h"
#include "shell/controls/panel_status_bar.h"
#include "shell/forms/main_window.h"
#include "shell/forms/options_dialog.h"
#include "texts/message_texts.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace sonbrook {

namespace {
// ListView1 column holding each row's file path.
constexpr int kPathColumn = 2;
}

// Built in declaration order: feed before player, which takes it, and player before levels.
// Label1's double-clicks are caught through the event filter.
PlayerWindow::PlayerWindow(TForm1& form)
    : QObject(&form), feed(*this), player(*this, {form.stoprequested, form.haltplaylist}, feed), levels(*this, player),
      karaoke(new KaraokeWindow(feed, &form)), form_(form)
{
    form.Label1->installEventFilter(this);
}

// Only the Label1 double-click is acted on; every event is still passed to the base filter.
bool PlayerWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == form_.Label1 && event->type() == QEvent::MouseButtonDblClick)
        form_.runGuarded([this] { form_.Label1DblClick(); });
    return QObject::eventFilter(watched, event);
}

int PlayerWindow::rowCount() const
{
    return form_.ListView1->rowCount();
}

// Sorted so the first entry is the topmost selected row, whatever order the user selected in.
std::vector<int> PlayerWindow::selectedRows() const
{
    std::vector<int> rows;
    for (const QModelIndex& index : form_.ListView1->selectionModel()->selectedRows())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void PlayerWindow::deselectAll()
{
    form_.ListView1->clearSelection();
}

// Rows outside 0..rowCount-1 are skipped; the row is added to the current selection, not swapped
// in.
void PlayerWindow::selectRow(int row)
{
    QTableWidget* list = form_.ListView1;
    if (row < 0 || row >= list->rowCount())
        return;
    list->selectionModel()->select(list->model()->index(row, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

QString PlayerWindow::rowPath(int row) const
{
    return form_.ListView1->item(row, kPathColumn)->text();
}

// Timer2 is started only when inactive, since restarting a running QTimer would push its next
// timeout back.
void PlayerWindow::setSequencerRunning(bool running)
{
    if (!running)
        form_.Timer2->stop();
    else if (!form_.Timer2->isActive())
        form_.Timer2->start();
}

void PlayerWindow::startPositionDisplay()
{
    if (!form_.Timer1->isActive())
        form_.Timer1->start();
}

void PlayerWindow::showPlayButton(bool shown)
{
    form_.JvSpeedButton8->setVisible(shown);
}

void PlayerWindow::resetPosition()
{
    form_.RxSlider2->setValue(0);
}

// With a minimum of 0, a zero-second length leaves the maximum unchanged.
void PlayerWindow::setPositionMaximum(int seconds)
{
    // Like the slider it stands for, the control ignores a maximum not above its minimum.
    if (seconds > form_.RxSlider2->minimum())
        form_.RxSlider2->setMaximum(seconds);
}

void PlayerWindow::setPositionVisible(bool visible)
{
    form_.RxSlider2->setVisible(visible);
}

void PlayerWindow::showProgress(const QString& text)
{
    form_.StatusBar1->setPanelText(1, text);
}

void PlayerWindow::showStatus(const QString& text)
{
    form_.StatusBar1->setPanelText(2, text);
}

// Mpris is looked up at each change rather than stored.
void PlayerWindow::playerChanged(PlayerState)
{
    form_.showPlayingTime();
    if (auto* mpris = form_.findChild<Mpris*>())
        mpris->publishChanges();
}

void PlayerWindow::cannotOpen(const QString& path)
{
    showMessageBox(&form_, messageText(Message::CannotUseFile, language()) + path);
}

int PlayerWindow::synthVolume() const
{
    return form_.RxSlider1->value();
}

void PlayerWindow::setSynthVolume(int value)
{
    form_.RxSlider1->setValue(value);
}

bool PlayerWindow::normalise() const
{
    return form_.forms.Form2->CheckBox2->isChecked();
}

bool PlayerWindow::replay() const
{
    return form_.forms.Form2->CheckBox3->isChecked();
}

int PlayerWindow::outputVolume() const
{
    return form_.RxSlider3->value();
}

Language PlayerWindow::language() const
{
    return form_.lang;
}

void PlayerWindow::processEvents()
{
    QCoreApplication::processEvents();
}

void PlayerWindow::wait(int milliseconds)
{
    form_.pause(milliseconds);
}

QString PlayerWindow::lyrics() const
{
    return form_.memo1->toPlainText();
}

// Line endings are normalised to LF on a copy, since replace edits in place.
void PlayerWindow::setLyrics(const QString& text)
{
    QString shown = text;
    form_.memo1->setPlainText(shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    // The box shows its end: the line being sung, with the one before it above.
    form_.memo1->moveCursor(QTextCursor::End);
    form_.memo1->ensureCursorVisible();
}

} // namespace sonbrook
