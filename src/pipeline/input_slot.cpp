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
    TACSInput* old = nullptr;
    {
        ReadGuardHold hold(Guard);
        if (CycleOpen) {
            if (Value)
                Value->BeginReading();
            old = Current.exchange(Value);
        } else {
            Current = Value;
        }
    }
    if (old)
        old->EndReading();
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
