// The texts a conversion shows in the main window, in the interface language.
#pragma once

#include "convert/core/conversion.h"

#include "shell/controls/message_box.h"
#include "texts/language.h"

#include <QString>
#include <QStringList>

namespace sonbrook {

// Status panel 2 while the writer runs.
QString stageText(ConversionStage stage, Language language);
// Status panel 2 while the peak is measured.
QString measuringText(Language language);
// The message box of a conversion that did not produce its file; empty for a stop.
QString failureMessage(const ConversionResult& result, const QString& source, const QString& target, Language language);
// The message box of a conversion that wrote its file from a damaged source: what the
// reader left out (its warnings, in English in both languages); empty when nothing.
QString warningMessage(const ConversionResult& result, const QString& source, Language language);
// Status panel 2 after a conversion the user stopped.
QString stoppedText(Language language);
// A question before replacing the file `path`.
QString replaceQuestion(const QString& path, Language language);
// The one message of a batch whose output folder takes no file; `error` says why, in English.
// An empty folder is told as none given.
QString folderFailureMessage(const QString& folder, const std::string& error, Language language);
// The one message of a conversion asked for while the options choose no output format.
QString noFormatMessage(Language language);

// What a batch did, told once at its end.
struct BatchReport {
    int written = 0;
    QStringList failures; // failureMessage of each file that was not converted
    QStringList warnings; // warningMessage of each file written from a damaged source
    bool stopped = false;
};
// The summary's box: how many files were written to `folder`, how many failed and whether
// the user stopped it, with the reasons of the failures and the warnings in its details, and a button "Open" that
// opens the folder when something was written there.
MessageBoxRequest batchSummaryBox(const BatchReport& report, const QString& folder, Language language);

} // namespace sonbrook
