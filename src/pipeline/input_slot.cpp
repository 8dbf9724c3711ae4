#include "pipeline/input_slot.h"

#include "pipeline/pipeline_exception.h"

InputSlot::InputSlot(const std::atomic<bool>& CycleOpen) : CycleOpen(CycleOpen) {}

InputSlot::~InputSlot()
{
    QObject::disconnect(RemovalWatch);
}

void InputSlot::Assign(TACSInput* Value)
{
    if (Value == Get())
        return;
    // The new input is opened before the guard is taken, so a read in progress
    // is not held up by it.
    bool opened = false;
    if (CycleOpen && Value) {
        Value->BeginReading();
        opened = true;
    }
    TACSInput* old = nullptr;
    bool closeNew = false;
    {
        ReadGuardHold hold(Guard);
        bool open = CycleOpen;
        if (open && Value && !opened) {
            Value->BeginReading();
            opened = true;
        }
        if (open)
            old = Current.exchange(Value);
        else
            Current = Value;
        // The cycle ended while the new input was being opened: nobody will end it.
        closeNew = opened && !open;
    }
    if (old)
        old->EndReading();
    if (closeNew)
        Value->EndReading();
    WatchRemoval(Value);
}

int32_t InputSlot::Read(void* Buffer, int32_t BufferSize)
{
    ReadGuardHold hold(Guard);
    TACSInput* input = Get();
    if (!input)
        throw EACSException("Input is not assigned");
    return input->ReadAudio(Buffer, BufferSize);
}

void InputSlot::WithGuard(const std::function<void()>& Action)
{
    ReadGuardHold hold(Guard);
    Action();
}

void InputSlot::WatchRemoval(TACSInput* Value)
{
    QObject::disconnect(RemovalWatch);
    if (Value)
        RemovalWatch = QObject::connect(Value, &TACSInput::Removing, [this] { Assign(nullptr); });
}
