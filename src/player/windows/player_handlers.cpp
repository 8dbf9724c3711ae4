// The main window's player commands, timers, sliders and level analysis: each reads its
// controls and hands over to the window-free player.
#include "shell/forms/main_window.h"

#include "player/windows/file_list_view.h"
#include "player/windows/mpris.h"
#include "player/windows/player_window.h"
#include "shell/controls/panel_status_bar.h"
#include "shell/forms/options_dialog.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

namespace sonbrook {

// PlayerWindow is created first because every handler connected below reaches the player through
// it. The Mpris object is not stored here; playerChanged later finds it with findChild.
void TForm1::connectPlayer()
{
    player = new PlayerWindow(*this);
    new Mpris(*this);
    // Menu actions and toolbar buttons share handlers: Lire1 plays like JvSpeedButton8, and
    // JvSpeedButton11 opens the karaoke window like Fenetrekaraoke1.
    connect(JvSpeedButton8, &QToolButton::clicked, this, guarded([this] { JvSpeedButton8Click(); }));
    connect(Lire1, &QAction::triggered, this, guarded([this] { Lire1Click(); }));
    connect(JvSpeedButton9, &QToolButton::clicked, this, guarded([this] { JvSpeedButton9Click(); }));
    connect(JvSpeedButton1, &QToolButton::clicked, this, guarded([this] { JvSpeedButton1Click(); }));
    connect(ListView1, &QAbstractItemView::doubleClicked, this, guarded([this] { ListView1DblClick(); }));
    connect(Lireenboucle1, &QAction::triggered, this, guarded([this] { Lireenboucle1Click(); }));
    connect(Fenetrekaraoke1, &QAction::triggered, this, guarded([this] { Fenetrekaraoke1Click(); }));
    connect(JvSpeedButton11, &QToolButton::clicked, this, guarded([this] { Fenetrekaraoke1Click(); }));
    connect(previousAction, &QAction::triggered, this, guarded([this] { previousClick(); }));
    connect(nextAction, &QAction::triggered, this, guarded([this] { nextClick(); }));
    connect(previousButton, &QToolButton::clicked, this, guarded([this] { previousClick(); }));
    connect(nextButton, &QToolButton::clicked, this, guarded([this] { nextClick(); }));
    // Space plays and pauses from anywhere in the window; text fields and the list (where it
    // ticks a row) keep it.
    auto* space = new QShortcut(QKeySequence(Qt::Key_Space), this);
    connect(space, &QShortcut::activated, this, guarded([this] { playPause(); }));
    connect(estersaturation1, &QAction::triggered, this, guarded([this] { estersaturation1Click(); }));
    connect(Autoset1, &QAction::triggered, this, guarded([this] { Autoset1Click(); }));
    // Timer1 refreshes the position display and Timer2 drives the player's tick; the host adapter
    // starts and stops them.
    connect(Timer1, &QTimer::timeout, this, guarded([this] { Timer1Timer(); }));
    connect(Timer2, &QTimer::timeout, this, guarded([this] { Timer2Timer(); }));
    // valueChanged also fires when Timer1Timer moves the slider, which is why RxSlider2Change
    // checks showingPosition.
    connect(RxSlider2, &QSlider::valueChanged, this, guarded([this] { RxSlider2Change(); }));
    connect(RxSlider3, &QSlider::valueChanged, this, guarded([this] { RxSlider3Change(); }));
    connect(RxSlider1, &QSlider::valueChanged, this, guarded([this] { RxSlider1Change(); }));
}

void TForm1::readamidi(const QString& path, bool loop)
{
    player->player.readamidi(path, loop);
}

bool TForm1::dozestop()
{
    return player->player.dozestop();
}

void TForm1::endPlayback()
{
    player->player.release();
}

void TForm1::retellPlayerState()
{
    player->player.retellState();
}

void TForm1::JvSpeedButton8Click()
{
    player->player.play();
}

void TForm1::Lire1Click()
{
    JvSpeedButton8Click();
}

void TForm1::JvSpeedButton9Click()
{
    player->player.pauseStream();
}

void TForm1::JvSpeedButton1Click()
{
    player->player.stop();
}

void TForm1::ListView1DblClick()
{
    player->player.doubleClick();
}

void TForm1::Lireenboucle1Click()
{
    player->player.loop();
}

void TForm1::Fenetrekaraoke1Click()
{
    player->karaoke->show();
    player->karaoke->raise();
    player->karaoke->activateWindow();
}

void TForm1::previousClick()
{
    player->player.previous();
}

void TForm1::nextClick()
{
    player->player.next();
}

// Playing and Measuring both count as running, so Space pauses them; any other state, Paused
// included, plays, but only while the play button is enabled.
void TForm1::playPause()
{
    const PlayerState state = player->player.state();
    if (state == PlayerState::Playing || state == PlayerState::Measuring)
        JvSpeedButton9Click();
    else if (JvSpeedButton8->isEnabled()) // not while a conversion runs
        JvSpeedButton8Click();
}

// Both labels show 0 when stopped. Otherwise the elapsed time is the slider's value, so it matches
// the clamped position shown, not the raw player position.
void TForm1::showPlayingTime()
{
    const Player& played = player->player;
    const bool stopped = played.state() == PlayerState::Stopped;
    elapsedLabel->setText(clockText(stopped ? 0 : RxSlider2->value()));
    totalLabel->setText(clockText(stopped ? 0 : played.lengthSeconds()));
}

void TForm1::Timer2Timer()
{
    player->player.tick();
}

// showingPosition is true only around setValue, so the resulting RxSlider2Change sees it and does
// not seek back to the spot just read. It must be cleared afterwards, or user drags would stop
// seeking.
void TForm1::Timer1Timer()
{
    player->showingPosition = true;
    RxSlider2->setValue(player->player.positionSeconds()); // the control keeps it within its range
    RxSlider2->setToolTip(positionHint(RxSlider2->value()));
    player->showingPosition = false;
    showPlayingTime();
}

// Reached only from user moves of the slider, which seek to that second.
void TForm1::RxSlider2Change()
{
    if (!player->showingPosition) {
        player->player.seek(RxSlider2->value());
        showPlayingTime();
    }
}

void TForm1::RxSlider3Change()
{
    Label2->setText(QString::number(RxSlider3->value()));
    player->player.setOutputVolume(RxSlider3->value());
}

// Label2 shows the value divided by 650 with integer division, for example 13000 gives 20 and 649
// gives 0.
void TForm1::RxSlider1Change()
{
    const int value = RxSlider1->value();
    player->player.setSynthVolume(value);
    RxSlider1->setToolTip(QString::number(value));
    Label2->setText(QString::number(value / 650));
}

// Setting 100 fires valueChanged, so RxSlider3Change updates Label2 and the player's output
// volume.
void TForm1::Label1DblClick()
{
    RxSlider3->setValue(100);
}

QStringList TForm1::midigetmaxlevel(const QString& path)
{
    return player->levels.midigetmaxlevel(path);
}

void TForm1::midisetthelevel(const QString& path, const QString& target)
{
    player->levels.midisetthelevel(path, target);
}

// Acts only when exactly one row is selected. haltplaylist, one of the two flags the player is
// built with, is set before the analysis starts.
void TForm1::estersaturation1Click()
{
    const std::vector<int> selected = player->selectedRows();
    if (selected.size() != 1)
        return;
    haltplaylist = true;
    const QStringList maxima = midigetmaxlevel(player->rowPath(selected.front()));
    StatusBar1->setPanelText(2, QStringLiteral("L max saturation ") + maxima[0] + QStringLiteral(", R max saturation ")
                                    + maxima[1]);
}

// The target level is the text of Edit3 in the options dialog Form2, passed on unchanged.
void TForm1::Autoset1Click()
{
    const std::vector<int> selected = player->selectedRows();
    if (selected.size() != 1)
        return;
    midisetthelevel(player->rowPath(selected.front()), forms.Form2->Edit3->text());
}

} // namespace sonbrook
