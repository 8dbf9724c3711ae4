/*
 * Builds the advanced options dialog and converts between its controls and a BASS_MIDI_RENDER. The
 * constructor creates the named controls the language table looks up, groups them into effects,
 * synthesis, playing and MIDI channel boxes, then loads a default-constructed BASS_MIDI_RENDER.
 * rendering reads the controls back into such a structure, and setRendering writes one into them.
 * The "Par défaut" button loads a default structure again, and the close button only hides the
 * dialog.
 */
#include "shell/windows/advanced_options.h"
#include "shell/windows/named_widget.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace sonbrook {

namespace {

// Index i matches the i-th interpolation radio button (none, linear, 4th order, 7th order);
// rendering and setRendering both map through this table.
constexpr DWORD kInterpolations[] = {BASS_MIDI_INTERP_NONE, BASS_MIDI_INTERP_LINEAR, BASS_MIDI_INTERP_4TH,
                                     BASS_MIDI_INTERP_7TH};

// A two-decimal box from 0 to most; a caller that needs a different minimum sets it afterwards, as
// the tempo box does.
QDoubleSpinBox* levelBox(const char* name, double most, double step)
{
    auto* box = named(new QDoubleSpinBox, name);
    box->setRange(0, most);
    box->setSingleStep(step);
    box->setDecimals(2);
    return box;
}

// Bit i holds channel i + 1, so ticking channels 1 and 3 gives 1 | 4 = 5; sixteen boxes fill only
// the low 16 bits.
DWORD channelBits(const std::array<QCheckBox*, 16>& boxes)
{
    DWORD bits = 0;
    for (size_t i = 0; i < boxes.size(); ++i)
        bits |= boxes[i]->isChecked() ? 1u << i : 0;
    return bits;
}

} // namespace

// French texts as designed; the language table gives both languages.
AdvancedOptions::AdvancedOptions(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AdvancedOptions"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Options avancées"));
    auto* rows = new QVBoxLayout(this);

    effects = named(new QGroupBox(QStringLiteral("Effets")), "effects");
    auto* effectsGrid = new QGridLayout(effects);
    reverb = named(new QCheckBox(QStringLiteral("Réverbération")), "reverb");
    reverbLevel = levelBox("reverbLevel", kMaxReverbLevel, 0.05);
    chorus = named(new QCheckBox(QStringLiteral("Chorus")), "chorus");
    chorusLevel = levelBox("chorusLevel", kMaxChorusLevel, 0.1);
    effectsGrid->addWidget(reverb, 0, 0);
    effectsGrid->addWidget(reverbLevel, 0, 1);
    effectsGrid->addWidget(chorus, 1, 0);
    effectsGrid->addWidget(chorusLevel, 1, 1);
    rows->addWidget(effects);

    synthesis = named(new QGroupBox(QStringLiteral("Synthèse")), "synthesis");
    auto* synthesisRows = new QVBoxLayout(synthesis);
    auto* polyphonyRow = new QHBoxLayout;
    polyphonyLabel = named(new QLabel(QStringLiteral("Polyphonie (voix)")), "polyphonyLabel");
    polyphony = named(new QSpinBox, "polyphony");
    polyphony->setRange(int(kMinVoices), int(kMaxVoices));
    polyphonyRow->addWidget(polyphonyLabel);
    polyphonyRow->addWidget(polyphony);
    synthesisRows->addLayout(polyphonyRow);
    interpolation = named(new QGroupBox(QStringLiteral("Interpolation")), "interpolation");
    auto* interpolationRow = new QHBoxLayout(interpolation);
    const char* names[] = {"interpolationNone", "interpolationLinear", "interpolation4th", "interpolation7th"};
    const char* captions[] = {"Aucune", "Linéaire", "4e ordre", "7e ordre"};
    // names and captions must each list four entries in the order of kInterpolations.
    for (size_t i = 0; i < interpolations.size(); ++i) {
        // The captions hold accented letters as UTF-8 bytes, so they are decoded as UTF-8.
        interpolations[i] = named(new QRadioButton(QString::fromUtf8(captions[i])), names[i]);
        interpolationRow->addWidget(interpolations[i]);
    }
    synthesisRows->addWidget(interpolation);
    rows->addWidget(synthesis);

    playing = named(new QGroupBox(QStringLiteral("Jeu")), "playing");
    auto* playingGrid = new QGridLayout(playing);
    transposeLabel = named(new QLabel(QStringLiteral("Transposition (demi-tons)")), "transposeLabel");
    transpose = named(new QSpinBox, "transpose");
    // Transposition is symmetric around zero, up to kMaxTranspose semitones either way.
    transpose->setRange(-kMaxTranspose, kMaxTranspose);
    tempoLabel = named(new QLabel(QStringLiteral("Tempo (facteur)")), "tempoLabel");
    // The structure keeps tempo in thousandths and the box shows it as a factor, so kMaxTempo and
    // kMinTempo are divided by 1000 here.
    tempo = levelBox("tempo", kMaxTempo / 1000.0, 0.05);
    tempo->setMinimum(kMinTempo / 1000.0);
    playingGrid->addWidget(transposeLabel, 0, 0);
    playingGrid->addWidget(transpose, 0, 1);
    playingGrid->addWidget(tempoLabel, 1, 0);
    playingGrid->addWidget(tempo, 1, 1);
    rows->addWidget(playing);

    channels = named(new QGroupBox(QStringLiteral("Canaux MIDI")), "channels");
    auto* channelGrid = new QGridLayout(channels);
    channelGrid->setHorizontalSpacing(2);
    muteLabel = named(new QLabel(QStringLiteral("Muet")), "muteLabel");
    soloLabel = named(new QLabel(QStringLiteral("Solo")), "soloLabel");
    channelGrid->addWidget(muteLabel, 1, 0);
    channelGrid->addWidget(soloLabel, 2, 0);
    for (int i = 0; i < 16; ++i) {
        channelGrid->addWidget(new QLabel(QString::number(i + 1)), 0, i + 1, Qt::AlignHCenter);
        // The boxes are named mute1 to mute16 and solo1 to solo16, counting channels from 1 like
        // the header row above them.
        mute[size_t(i)] = named(new QCheckBox, qPrintable(QStringLiteral("mute%1").arg(i + 1)));
        solo[size_t(i)] = named(new QCheckBox, qPrintable(QStringLiteral("solo%1").arg(i + 1)));
        channelGrid->addWidget(mute[size_t(i)], 1, i + 1);
        channelGrid->addWidget(solo[size_t(i)], 2, i + 1);
    }
    rows->addWidget(channels);

    auto* buttons = new QHBoxLayout;
    defaults = named(new QPushButton(QStringLiteral("Par défaut")), "defaults");
    close = named(new QPushButton(QStringLiteral("Fermer")), "close");
    // Neither button is auto-default, so neither becomes the dialog's default button that Enter
    // would press.
    for (QPushButton* button : {defaults, close})
        button->setAutoDefault(false);
    buttons->addWidget(defaults);
    buttons->addStretch(1);
    buttons->addWidget(close);
    rows->addLayout(buttons);

    // Each level box is enabled only while its effect is ticked. setRendering also sets this state
    // directly, because setChecked emits toggled only when the state actually changes.
    connect(reverb, &QCheckBox::toggled, reverbLevel, &QWidget::setEnabled);
    connect(chorus, &QCheckBox::toggled, chorusLevel, &QWidget::setEnabled);
    connect(defaults, &QPushButton::clicked, this, [this] { setRendering({}); });
    connect(close, &QPushButton::clicked, this, &QDialog::hide);
    // The controls start at the default rendering, so rendering() gives a full structure before
    // anything is loaded.
    setRendering({});
}

BASS_MIDI_RENDER AdvancedOptions::rendering() const
{
    // The level comparisons below measure against r's values before they are overwritten, which
    // are those of a default-constructed structure.
    BASS_MIDI_RENDER r;
    r.reverb = reverb->isChecked();
    r.chorus = chorus->isChecked();
    // The boxes show two decimals: a level they show unchanged keeps its exact value.
    if (std::abs(reverbLevel->value() - r.reverbLevel) >= 0.005)
        r.reverbLevel = reverbLevel->value();
    if (std::abs(chorusLevel->value() - r.chorusLevel) >= 0.005)
        r.chorusLevel = chorusLevel->value();
    r.voices = DWORD(polyphony->value());
    // When no button is checked, r keeps its default interpolation.
    for (size_t i = 0; i < interpolations.size(); ++i)
        if (interpolations[i]->isChecked())
            r.interpolation = kInterpolations[i];
    r.transpose = transpose->value();
    // Rounding back to thousandths: a shown 1.25 gives 1250, and 0.9999 left by floating-point
    // arithmetic still gives 1000.
    r.tempo = DWORD(std::lround(tempo->value() * 1000));
    r.mute = channelBits(mute);
    r.solo = channelBits(solo);
    return r;
}

void AdvancedOptions::setRendering(const BASS_MIDI_RENDER& r)
{
    reverb->setChecked(r.reverb);
    reverbLevel->setValue(r.reverbLevel);
    reverbLevel->setEnabled(r.reverb);
    chorus->setChecked(r.chorus);
    chorusLevel->setValue(r.chorusLevel);
    chorusLevel->setEnabled(r.chorus);
    polyphony->setValue(int(r.voices));
    for (size_t i = 0; i < interpolations.size(); ++i)
        interpolations[i]->setChecked(r.interpolation == kInterpolations[i]);
    transpose->setValue(r.transpose);
    // 1250 shows as 1.25; like the other spin boxes, the box clamps a value outside its range.
    tempo->setValue(r.tempo / 1000.0);
    for (size_t i = 0; i < mute.size(); ++i) {
        // The reverse of channelBits: bit i ticks channel i + 1, so a mute mask of 5 ticks
        // channels 1 and 3.
        mute[i]->setChecked(r.mute & 1u << i);
        solo[i]->setChecked(r.solo & 1u << i);
    }
}

} // namespace sonbrook
