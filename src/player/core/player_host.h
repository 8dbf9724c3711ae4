// What the player and the level analysis see of the main window: its list, its controls and
// its options. The window implements it; tests implement it with a plain list.
#pragma once

#include "engine/engine.h"
#include "texts/language.h"

#include <QString>

#include <vector>

namespace sonbrook {

// What the player is doing. A file whose peak "Normaliser" is measuring is Measuring: it
// plays once the measure ends.
enum class PlayerState { Stopped, Measuring, Playing, Paused };

class PlayerHost {
public:
    virtual ~PlayerHost() = default;

    // The file list.
    virtual int rowCount() const = 0;
    virtual std::vector<int> selectedRows() const = 0;
    virtual void deselectAll() = 0;
    virtual void selectRow(int row) = 0;
    virtual QString rowPath(int row) const = 0;

    // Controls. Resetting the position runs its change action (a seek) when the value changes.
    virtual void setSequencerRunning(bool running) = 0; // Timer2
    virtual void startPositionDisplay() = 0;            // Timer1
    virtual void showPlayButton(bool shown) = 0;
    virtual void resetPosition() = 0;
    virtual void setPositionMaximum(int seconds) = 0;
    virtual void setPositionVisible(bool visible) = 0;
    virtual void showProgress(const QString& text) = 0; // status panel 1
    virtual void showStatus(const QString& text) = 0;   // status panel 2
    // The player's state, its file or its length changed.
    virtual void playerChanged(PlayerState state) = 0;
    virtual void cannotOpen(const QString& path) = 0; // the failure message box
    // The synthesiser volume control keeps its range; setting it runs its change action.
    virtual int synthVolume() const = 0;
    virtual void setSynthVolume(int value) = 0;

    // Options and language.
    virtual bool normalise() const = 0;             // "Normaliser"
    virtual bool replay() const = 0;                // "Rejouer"
    virtual int outputVolume() const = 0;           // the output volume control, in percent
    virtual BASS_MIDI_RENDER rendering() const = 0; // how files render (the options' advanced page)
    virtual Language language() const = 0;

    // Keeping the window alive during long steps.
    virtual void processEvents() = 0;
    virtual void wait(int milliseconds) = 0; // `pause`
};

// Flags that the player shares with the conversion; the main window owns them.
struct PlayerShared {
    bool& stoprequested;
    bool& haltplaylist;
};

} // namespace sonbrook
