// Fuzz target of the WAV header scan: any bytes give a result within bounds.
#include "pipeline/wav_header_scan.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    for (WavScanPurpose purpose : {WavScanPurpose::Reading, WavScanPurpose::Appending}) {
        WavMemorySource source(Data, Size);
        WavHeader h = ScanWavHeader(source, purpose);
        if (h.Kind == wtUnsupported)
            continue;
        // "data" begins after its own size field, inside the input; for appending within the scan limit.
        const bool appending = purpose == WavScanPurpose::Appending;
        if ((appending && h.DataOffset > WavScanLimit + 4) || h.DataSizeOffset + 4 != h.DataOffset
            || h.DataOffset > Size)
            std::abort();
        if (appending && (h.Kind == wtDVIADPCM) != (h.FactCountOffset != 0))
            std::abort();
        if (h.CoefficientCount > h.Coefficients.size())
            std::abort();
    }
    return 0;
}
