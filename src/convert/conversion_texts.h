// The texts a conversion shows in the main window, in French ("fr") or English ("en").
#pragma once

#include "conversion.h"

#include <QString>

namespace sonbrook {

// Status panel 2 while the writer runs.
QString stageText(ConversionStage stage, const QString& lang);
// Status panel 2 while the peak is measured.
QString measuringText(const QString& lang);
// The message box of a conversion that did not produce its file; empty for a stop.
QString failureMessage(const ConversionResult& result, const QString& source, const QString& target,
                       const QString& lang);

} // namespace sonbrook
