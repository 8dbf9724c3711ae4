#include "pipeline/vorbis_bitrate.h"

int VorbisBitRateBps(TVorbisBitRate Rate)
{
    static constexpr int Bps[] = {-1, 45000, 48000, 56000, 64000, 80000, 96000, 112000,
                                  128000, 144000, 160000, 192000, 224000, 256000, 320000, 499000};
    return Bps[Rate];
}

void TVorbisBitRates::SetDesiredNominalBitrate(TVorbisBitRate V)
{
    Nominal = V;
    if (V < Minimum)
        Minimum = V;
    if (Maximum < Nominal)
        Maximum = Nominal;
    if (V == bbrAutoSelect)
        Maximum = bbrAutoSelect;
}

void TVorbisBitRates::SetDesiredMaximumBitrate(TVorbisBitRate V)
{
    if (Nominal == bbrAutoSelect)
        return;
    if (V == bbrAutoSelect || V >= Nominal)
        Maximum = V;
}

void TVorbisBitRates::SetMinimumBitrate(TVorbisBitRate V)
{
    if (V <= Nominal)
        Minimum = V;
}
