/*
 * Presents the main window to the window-free player as its host and lyrics display: list rows,
 * selection, timers, sliders, status panels and option checkboxes are read or set on the form
 * through form_. The adapter owns the lyrics feed, the player and the level analysis, and hands
 * itself to each, so the player's calls come back here. Player state changes refresh the time
 * labels and, when an Mpris object is among the form's children, publish the change on the bus.
 */
#include "player/windows/player_host_adapter.h"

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
// Column of ListView1 that holds a row's file path, read by rowPath.
constexpr int kPathColumn = 2;
}

// Members are built in declaration order: feed first, since player takes it, then levelAnalysis,
// which takes player. The karaoke window has the form as parent, so Qt deletes it with the form.
PlayerHostAdapter::PlayerHostAdapter(TForm1& form)
    : QObject(&form), feed(*this), player(*this, {form.stoprequested, form.haltplaylist}, feed),
      levelAnalysis(*this, player), karaoke(new KaraokeWindow(feed, &form)), form_(form)
{
    form.Label1->installEventFilter(this);
}

// The filter only adds the double-click action; it still returns the base result, so Label1 keeps
// every event it would otherwise get.
bool PlayerHostAdapter::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == form_.Label1 && event->type() == QEvent::MouseButtonDblClick)
        form_.runGuarded([this] { form_.Label1DblClick(); });
    return QObject::eventFilter(watched, event);
}

int PlayerHostAdapter::rowCount() const
{
    return form_.ListView1->rowCount();
}

// The selection model promises no row order, so sorting makes the first entry the topmost selected
// row, for example {4, 1, 2} becomes {1, 2, 4}.
std::vector<int> PlayerHostAdapter::selectedRows() const
{
    std::vector<int> rows;
    for (const QModelIndex& index : form_.ListView1->selectionModel()->selectedRows())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void PlayerHostAdapter::deselectAll()
{
    form_.ListView1->clearSelection();
}

// Out-of-range rows are ignored. Select without Clear adds to the selection, so a caller wanting a
// single selected row calls deselectAll first.
void PlayerHostAdapter::selectRow(int row)
{
    QTableWidget* list = form_.ListView1;
    if (row < 0 || row >= list->rowCount())
        return;
    list->selectionModel()->select(list->model()->index(row, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// There is no range check here; the row must exist and have an item in the path column.
QString PlayerHostAdapter::rowPath(int row) const
{
    return form_.ListView1->item(row, kPathColumn)->text();
}

// Starting an active QTimer restarts its interval, so Timer2 is started only when idle, which
// keeps repeated calls from delaying the next tick.
void PlayerHostAdapter::setSequencerRunning(bool running)
{
    if (!running)
        form_.Timer2->stop();
    else if (!form_.Timer2->isActive())
        form_.Timer2->start();
}

void PlayerHostAdapter::startPositionDisplay()
{
    if (!form_.Timer1->isActive())
        form_.Timer1->start();
}

void PlayerHostAdapter::showPlayButton(bool shown)
{
    form_.JvSpeedButton8->setVisible(shown);
}

void PlayerHostAdapter::resetPosition()
{
    form_.RxSlider2->setValue(0);
}

// For example, with minimum 0 a length of 0 seconds leaves the previous maximum in place.
void PlayerHostAdapter::setPositionMaximum(int seconds)
{
    // Like the slider it stands for, the control ignores a maximum not above its minimum.
    if (seconds > form_.RxSlider2->minimum())
        form_.RxSlider2->setMaximum(seconds);
}

void PlayerHostAdapter::setPositionVisible(bool visible)
{
    form_.RxSlider2->setVisible(visible);
}

void PlayerHostAdapter::showProgress(const QString& text)
{
    form_.StatusBar1->setPanelText(1, text);
}

void PlayerHostAdapter::showStatus(const QString& text)
{
    form_.StatusBar1->setPanelText(2, text);
}

// The state argument is unused; labels are recomputed from the player itself.
void PlayerHostAdapter::playerChanged(PlayerState)
{
    form_.showPlayingTime();
    if (auto* mpris = form_.findChild<Mpris*>())
        mpris->publishChanges();
}

void PlayerHostAdapter::cannotOpen(const QString& path)
{
    showMessageBox(&form_, messageText(Message::CannotUseFile, language()) + path);
}

int PlayerHostAdapter::synthVolume() const
{
    return form_.RxSlider1->value();
}

void PlayerHostAdapter::setSynthVolume(int value)
{
    form_.RxSlider1->setValue(value);
}

bool PlayerHostAdapter::normalise() const
{
    return form_.forms.Form2->CheckBox2->isChecked();
}

bool PlayerHostAdapter::replay() const
{
    return form_.forms.Form2->CheckBox3->isChecked();
}

int PlayerHostAdapter::outputVolume() const
{
    return form_.RxSlider3->value();
}

// Playback uses the options dialog's render settings, the same ones a conversion uses.
BASS_MIDI_RENDER PlayerHostAdapter::rendering() const
{
    return form_.forms.Form2->rendering(); // played as converted
}

Language PlayerHostAdapter::language() const
{
    return form_.lang;
}

// Lets the window repaint and take input while the player runs a long loop.
void PlayerHostAdapter::processEvents()
{
    QCoreApplication::processEvents();
}

void PlayerHostAdapter::wait(int milliseconds)
{
    form_.pause(milliseconds);
}

QString PlayerHostAdapter::lyrics() const
{
    return form_.memo1->toPlainText();
}

// The text is copied because replace works in place and text is const; CRLF becomes LF.
void PlayerHostAdapter::setLyrics(const QString& text)
{
    QString shown = text;
    form_.memo1->setPlainText(shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    // The box shows its end: the line being sung, with the one before it above.
    form_.memo1->moveCursor(QTextCursor::End);
    form_.memo1->ensureCursorVisible();
}

} // namespace sonbrook
