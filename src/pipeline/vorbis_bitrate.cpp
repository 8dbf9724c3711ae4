/*
 * Maps the bit-rate ordinals to bits per second through the kbps table and applies the ordinal
 * rules that keep the three rates ordered.
 */
#include "pipeline/vorbis_bitrate.h"

#include "pipeline/bitrate_tables.h"

static_assert(VorbisBitRatesKbps.size() == bbr499 + 1);

int VorbisBitRateBps(TVorbisBitRate Rate)
{
    return Rate == bbrAutoSelect ? -1 : VorbisBitRatesKbps[Rate] * 1000;
}

void TVorbisBitRates::SetDesiredNominalBitrate(TVorbisBitRate V)
{
    Nominal = V;
    if (V < Minimum)
        Minimum = V;
    if (Maximum < Nominal)
        Maximum = Nominal;
    // Checked after the maximum was raised, so an automatic nominal rate always leaves the maximum
    // automatic as well.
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
