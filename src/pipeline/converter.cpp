#include "pipeline/converter.h"

TACSConverter::TACSConverter(QObject* Owner) : TACSInput(Owner) {}

void TACSConverter::AssignInput(TACSInput* Value)
{
    if (Value == this)
        return;
    InputOf.Assign(Value);
}
