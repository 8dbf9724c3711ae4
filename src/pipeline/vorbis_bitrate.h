// The bit rates of the Ogg Vorbis writer's managed mode and the rules that keep
// them consistent. The options lists offer the same 16 values in this order.
#pragma once

enum TVorbisBitRate {
    bbrAutoSelect,
    bbr45,
    bbr48,
    bbr56,
    bbr64,
    bbr80,
    bbr96,
    bbr112,
    bbr128,
    bbr144,
    bbr160,
    bbr192,
    bbr224,
    bbr256,
    bbr320,
    bbr499
};

// Bits per second passed to the encoder; -1 for bbrAutoSelect. The rates rise
// with the ordinals, so the setters' ordinal rules keep minimum <= nominal <= maximum.
int VorbisBitRateBps(TVorbisBitRate Rate);

// Nominal, maximum and minimum rates. The nominal rate is set first; the setters
// compare ordinals, and a nominal bbrAutoSelect selects the quality mode.
class TVorbisBitRates {
public:
    TVorbisBitRate DesiredNominalBitrate() const { return Nominal; }
    TVorbisBitRate DesiredMaximumBitrate() const { return Maximum; }
    TVorbisBitRate MinimumBitrate() const { return Minimum; }

    // Lowers a minimum above V to V and raises a maximum below it to V;
    // bbrAutoSelect also resets the maximum to bbrAutoSelect.
    void SetDesiredNominalBitrate(TVorbisBitRate V);
    // Ignored while the nominal rate is bbrAutoSelect, and when V is below it.
    void SetDesiredMaximumBitrate(TVorbisBitRate V);
    // Ignored when V is above the nominal rate.
    void SetMinimumBitrate(TVorbisBitRate V);

private:
    TVorbisBitRate Nominal = bbrAutoSelect;
    TVorbisBitRate Maximum = bbrAutoSelect;
    TVorbisBitRate Minimum = bbrAutoSelect;
};
