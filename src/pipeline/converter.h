// A source that transforms the PCM of another input.
#pragma once

#include "pipeline/input.h"
#include "pipeline/input_slot.h"

class TACSConverter : public TACSInput {
    Q_OBJECT

public:
    explicit TACSConverter(QObject* Owner = nullptr);

    TACSInput* Input() const { return InputOf.Get(); }
    // Replaces Input; during a read cycle the new input is opened before the swap
    // and the old one closed after it. A converter cannot be its own input.
    void AssignInput(TACSInput* Value);

protected:
    // Input, which must be assigned (EACSException otherwise).
    TACSInput& AssignedInput() const;

    // Input and the converter's ReadGuard; calls into Input go through WithGuard.
    InputSlot InputOf{FReading};
};
