/*
 * Builds the user-facing strings of a conversion in the interface language by looking up
 * messageText entries and, where a result carries a cause, appending it in parentheses after the
 * path. The single-file functions return an empty string when there is nothing to show. The
 * per-file failure and warning strings are gathered in a BatchReport, which batchSummaryBox turns
 * into one message box request: counts in its text and the full messages in its details.
 */
#include "convert/windows/conversion_texts.h"

#include "texts/message_texts.h"

namespace sonbrook {

// Maps each stage to its message; the return after the switch gives an empty string for a stage
// value outside the listed cases.
QString stageText(ConversionStage stage, Language language)
{
    switch (stage) {
    case ConversionStage::Rendering:
        return messageText(Message::ConvertingMidi, language);
    case ConversionStage::ToMono:
        return messageText(Message::ConvertingToMono, language);
    case ConversionStage::ToMp3:
        return messageText(Message::ConvertingToMp3, language);
    case ConversionStage::ToOgg:
        return messageText(Message::ConvertingToOgg, language);
    case ConversionStage::ToFlac:
        return messageText(Message::ConvertingToFlac, language);
    case ConversionStage::ToOpus:
        return messageText(Message::ConvertingToOpus, language);
    }
    return {};
}

QString measuringText(Language language)
{
    return messageText(Message::SaturationTest, language);
}

// Only the two failure statuses produce text: an unreadable input names the source path, an
// unwritable output names the target path.
QString failureMessage(const ConversionResult& result, const QString& source, const QString& target, Language language)
{
    switch (result.status) {
    case ConversionStatus::Converted:
    case ConversionStatus::Stopped:
        return {};
    case ConversionStatus::CannotOpen:
        // The reader's cause, when it gave one, in English in both languages.
        return messageText(Message::CannotUseFile, language) + source
               + (result.error.empty()
                      ? QString()
                      : QStringLiteral("\n(") + QString::fromStdString(result.error) + QStringLiteral(")"));
    case ConversionStatus::CannotWrite:
        // The cause comes from the system or the writers, in English in both languages.
        return messageText(Message::CannotWriteFile, language) + target + QStringLiteral("\n(")
               + QString::fromStdString(result.error) + QStringLiteral(")");
    }
    // Reached only for a status value outside the enumerators handled above.
    return {};
}

QString warningMessage(const ConversionResult& result, const QString& source, Language language)
{
    // A converted result with no warnings, or any other status, gives an empty string.
    if (result.status != ConversionStatus::Converted || result.warnings.empty())
        return {};
    // The source path fills the message's placeholder, then each warning follows on its own line.
    QString text = messageText(Message::ConvertedWithWarnings, language).arg(source);
    for (const std::string& warning : result.warnings)
        text += QStringLiteral("\n") + QString::fromStdString(warning);
    return text;
}

QString stoppedText(Language language)
{
    return messageText(Message::ConversionStopped, language);
}

QString replaceQuestion(const QString& path, Language language)
{
    return messageText(Message::ReplaceQuestion, language).arg(path);
}

QString noFormatMessage(Language language)
{
    return messageText(Message::NoOutputFormat, language);
}

QString folderFailureMessage(const QString& folder, const std::string& error, Language language)
{
    // An empty folder name takes the NoOutputFolder message and ignores `error`.
    if (folder.isEmpty())
        return messageText(Message::NoOutputFolder, language);
    return messageText(Message::CannotWriteInFolder, language) + folder + QStringLiteral("\n(")
           + QString::fromStdString(error) + QStringLiteral(")");
}

namespace {
// Builds one line per fact: files written, with separate wordings for zero, one and many, each
// naming the folder; then failures and warnings, only when there are any; then the stopped notice.
// For example, 3 written, 1 failure, no warnings and no stop give two lines.
QString summaryText(const BatchReport& report, const QString& folder, Language language)
{
    const int failed = int(report.failures.size());
    QStringList lines;
    if (report.written == 0)
        lines << messageText(Message::NoFileWritten, language).arg(folder);
    else if (report.written == 1)
        lines << messageText(Message::OneFileWritten, language).arg(folder);
    else
        lines << messageText(Message::FilesWritten, language).arg(QString::number(report.written), folder);
    if (failed == 1)
        lines << messageText(Message::OneFileNotConverted, language);
    else if (failed > 1)
        lines << messageText(Message::FilesNotConverted, language).arg(failed);
    const int warned = int(report.warnings.size());
    if (warned == 1)
        lines << messageText(Message::OneFileWithWarnings, language);
    else if (warned > 1)
        lines << messageText(Message::FilesWithWarnings, language).arg(warned);
    if (report.stopped)
        lines << stoppedText(language) + QLatin1Char('.');
    return lines.join(QLatin1Char('\n'));
}
} // namespace

MessageBoxRequest batchSummaryBox(const BatchReport& report, const QString& folder, Language language)
{
    MessageBoxRequest request;
    // A stop alone keeps the Information icon; any failure or warning turns it to Warning.
    const bool clean = report.failures.isEmpty() && report.warnings.isEmpty();
    request.icon = clean ? QMessageBox::Information : QMessageBox::Warning;
    request.text = summaryText(report, folder, language);
    // Every failure message comes first, then every warning message, separated by blank lines;
    // with neither, the details are empty.
    request.details = (report.failures + report.warnings).join(QStringLiteral("\n\n"));
    // The relabelled Open button is added only when at least one file was written; otherwise the
    // request keeps the buttons MessageBoxRequest starts with.
    if (report.written > 0) {
        request.buttons = QMessageBox::Open | QMessageBox::Ok;
        request.buttonTexts = {{QMessageBox::Open, messageText(Message::OpenFolder, language)}};
    }
    return request;
}

} // namespace sonbrook
