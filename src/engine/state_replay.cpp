#include "state_replay.h"

namespace sonbrook::detail {

int replacedKind(const MidiEvent& e)
{
    switch (e.status & 0xF0) {
    case 0xB0:
        switch (e.data1) {
        case 0:
        case 32: // bank select: read by the program changes that follow
        case 6:
        case 38:
        case 96:
        case 97:
        case 98:
        case 99:
        case 100:
        case 101: // parameter numbers and data entry
            return -1;
        default:
            return e.data1 >= 120 ? -1 : e.data1; // channel mode messages reset other settings
        }
    case 0xC0:
        return kProgram;
    case 0xD0:
        return kPressure;
    case 0xE0:
        return kPitchBend;
    default:
        return -1;
    }
}

} // namespace sonbrook::detail
