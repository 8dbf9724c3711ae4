#include "pipeline/input.h"

#include <algorithm>
#include <cstring>

TACSInput::TACSInput(QObject* Owner) : QObject(Owner) {}

TACSInput::~TACSInput()
{
    // Covers inputs whose consumers were idle; concrete inputs notify earlier.
    NotifyRemoval();
}

int TACSInput::DurationSeconds()
{
    return 0;
}

void TACSInput::AbandonReading()
{
    try {
        EndReading();
    } catch (...) {
        // Abandoning must succeed whatever state the cycle is in.
    }
    FReading = false;
}

void TACSInput::NotifyRemoval()
{
    emit Removing(this);
}

int32_t TACSInput::HandOut(const uint8_t* Block, void* Buffer, int32_t BufferSize)
{
    int32_t count = std::clamp(BufferLast - BufferNext, 0, std::max(BufferSize, 0));
    std::memcpy(Buffer, Block + BufferNext, static_cast<size_t>(count));
    BufferNext += count;
    return count;
}
