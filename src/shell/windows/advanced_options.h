// The advanced options ("Avancé..." in the options dialog): how MIDI files render, for the
// conversions and the player alike. Its controls are the store of these settings while the
// program runs, as the options dialog's are of the others; the options model saves them on
// one line of the settings file.
#pragma once

#include "engine/engine.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace sonbrook {

class AdvancedOptions : public QDialog {
    Q_OBJECT
public:
    explicit AdvancedOptions(QWidget* parent);

    BASS_MIDI_RENDER rendering() const;
    void setRendering(const BASS_MIDI_RENDER& render);

    // The controls' object names are those of the language table.
    QGroupBox* effects;
    QCheckBox* reverb;
    QDoubleSpinBox* reverbLevel; // 0 to 1
    QCheckBox* chorus;
    QDoubleSpinBox* chorusLevel; // 0 to 10
    QGroupBox* synthesis;
    QLabel* polyphonyLabel;
    QSpinBox* polyphony;
    QGroupBox* interpolation;
    std::array<QRadioButton*, 4> interpolations; // none, linear, 4th and 7th order
    QGroupBox* playing;
    QLabel* transposeLabel;
    QSpinBox* transpose; // semitones
    QLabel* tempoLabel;
    QDoubleSpinBox* tempo; // factor of the written tempo
    QGroupBox* channels;
    QLabel* muteLabel;
    QLabel* soloLabel;
    std::array<QCheckBox*, 16> mute, solo; // MIDI channels 1 to 16
    QPushButton* defaults;
    QPushButton* close;
};

} // namespace sonbrook
