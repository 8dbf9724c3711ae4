// The Input of a consumer (an output or a converter) with its ReadGuard.
// Reads from the input and replacements of it are serialised by the guard, so
// an input can be swapped while a run goes on but never in the middle of a read.
// When the input announces its removal, the slot lets go of it as AssignInput would.
#pragma once

#include "pipeline/input.h"
#include "pipeline/read_guard.h"

#include <QMetaObject>

#include <atomic>
#include <functional>

class InputSlot {
public:
    // CycleOpen tells, under the guard, whether the consumer has a read cycle of
    // its input open (a run in progress, or a converter that is reading).
    explicit InputSlot(const std::atomic<bool>& CycleOpen);
    ~InputSlot();
    InputSlot(const InputSlot&) = delete;
    InputSlot& operator=(const InputSlot&) = delete;

    TACSInput* Get() const { return Current.load(std::memory_order_acquire); }

    // While a cycle is open: begins reading the new input, swaps under the guard,
    // then ends reading the old one. Otherwise just stores the new input.
    void Assign(TACSInput* Value);

    // ReadAudio of the current input under the guard; raises when there is none.
    int32_t Read(void* Buffer, int32_t BufferSize);

    // Runs Action with the guard held, so the input cannot be swapped or removed meanwhile.
    void WithGuard(const std::function<void()>& Action);

private:
    void WatchRemoval(TACSInput* Value);

    const std::atomic<bool>& CycleOpen;
    std::atomic<TACSInput*> Current{nullptr};
    ReadGuard Guard;
    QMetaObject::Connection RemovalWatch;
};
