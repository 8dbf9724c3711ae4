/*
 * Holds the one input a converter transforms, refusing the converter itself and throwing when a
 * caller needs an input that is unset.
 */
#include "pipeline/converter.h"

#include "pipeline/pipeline_exception.h"

TACSConverter::TACSConverter(QObject* Owner) : TACSInput(Owner) {}

void TACSConverter::AssignInput(TACSInput* Value)
{
    if (Value == this)
        return;
    InputOf.Assign(Value);
}

TACSInput& TACSConverter::AssignedInput() const
{
    TACSInput* input = Input();
    if (!input)
        throw EACSException("Input not assigned");
    return *input;
}
