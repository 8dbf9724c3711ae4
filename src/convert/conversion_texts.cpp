/*
 * Builds the texts a conversion shows in French or English: status-bar stage and measuring labels,
 * failure and warning message boxes, the replace question and the batch summary. Every text goes
 * through byLanguage, which picks the English string only for the code "en". Failure texts append
 * the cause in parentheses. batchSummaryBox joins the count lines built by summaryText into a
 * MessageBoxRequest, with its icon, details and buttons chosen from the report.
 */
#include "conversion_texts.h"

namespace sonbrook {

namespace {
// Exactly "en" selects English; any other code, "fr" included, falls back to French. Both literals
// are decoded as UTF-8, which the accented French texts need.
QString byLanguage(const QString& lang, const char* french, const char* english)
{
    return lang == QLatin1String("en") ? QString::fromUtf8(english) : QString::fromUtf8(french);
}
} // namespace

QString stageText(ConversionStage stage, const QString& lang)
{
    switch (stage) {
    case ConversionStage::Rendering:
        return byLanguage(lang, "Conversion du midi", "Converting the midi file");
    case ConversionStage::ToMono:
        return byLanguage(lang, "Conversion en mono", "Converting to mono");
    case ConversionStage::ToMp3:
        return byLanguage(lang, "Conversion vers mp3", "Converting to mp3");
    case ConversionStage::ToOgg:
        return byLanguage(lang, "Conversion vers ogg", "Converting to ogg");
    case ConversionStage::ToFlac:
        return byLanguage(lang, "Conversion vers flac", "Converting to flac");
    case ConversionStage::ToOpus:
        return byLanguage(lang, "Conversion vers opus", "Converting to opus");
    }
    // Reached only by a value outside the enumerators, since each listed stage returns.
    return {};
}

QString measuringText(const QString& lang)
{
    return byLanguage(lang, "Test de saturation", "Saturation test");
}

QString failureMessage(const ConversionResult& result, const QString& source, const QString& target,
                       const QString& lang)
{
    switch (result.status) {
    case ConversionStatus::Converted:
    case ConversionStatus::Stopped:
        // Success and a stop both give an empty text, which means no message box.
        return {};
    case ConversionStatus::CannotOpen:
        // The reader's cause, when it gave one, in English in both languages.
        return byLanguage(lang, "Impossible d'utiliser le fichier ", "Can't use the file ") + source
               + (result.error.empty()
                      ? QString()
                      : QStringLiteral("\n(") + QString::fromStdString(result.error) + QStringLiteral(")"));
    case ConversionStatus::CannotWrite:
        // The cause comes from the system or the writers, in English in both languages.
        return byLanguage(lang, "Impossible d'écrire le fichier ", "Can't write the file ") + target
               + QStringLiteral("\n(") + QString::fromStdString(result.error) + QStringLiteral(")");
    }
    return {};
}

QString warningMessage(const ConversionResult& result, const QString& source, const QString& lang)
{
    // Only a converted file with at least one warning gets a text; failures and stops give an
    // empty one.
    if (result.status != ConversionStatus::Converted || result.warnings.empty())
        return {};
    QString text =
        byLanguage(lang,
                   "Le fichier %1 est converti, avec ces réserves :", "The file %1 was converted, with these warnings:")
            .arg(source);
    // Each warning follows on its own line under the heading that names the source.
    for (const std::string& warning : result.warnings)
        text += QStringLiteral("\n") + QString::fromStdString(warning);
    return text;
}

QString stoppedText(const QString& lang)
{
    return byLanguage(lang, "Conversion arrêtée", "Conversion stopped");
}

QString replaceQuestion(const QString& path, const QString& lang)
{
    return byLanguage(lang, "%1 existe déjà.\nVoulez-vous le remplacer ?",
                      "%1 already exists.\nDo you want to replace it?")
        .arg(path);
}

QString noFormatMessage(const QString& lang)
{
    return byLanguage(lang, "Aucun format de sortie n'est choisi dans les options.",
                      "No output format is chosen in the options.");
}

QString folderFailureMessage(const QString& folder, const std::string& error, const QString& lang)
{
    // An empty folder reports that none was given, whatever the error says.
    if (folder.isEmpty())
        return byLanguage(lang, "Aucun répertoire de sortie n'est indiqué.", "No output folder is given.");
    return byLanguage(lang, "Impossible d'écrire dans le dossier ", "Can't write in the folder ") + folder
           + QStringLiteral("\n(") + QString::fromStdString(error) + QStringLiteral(")");
}

namespace {
QString summaryText(const BatchReport& report, const QString& folder, const QString& lang)
{
    const int failed = int(report.failures.size());
    QStringList lines;
    // The count lines pick singular or plural: 0 written gives "No file written", 1 gives "1 file
    // written", and 3 gives "3 files written to" the folder.
    if (report.written == 0)
        lines << byLanguage(lang, "Aucun fichier écrit dans %1.", "No file written to %1.").arg(folder);
    else if (report.written == 1)
        lines << byLanguage(lang, "1 fichier écrit dans %1.", "1 file written to %1.").arg(folder);
    else
        lines << byLanguage(lang, "%1 fichiers écrits dans %2.", "%1 files written to %2.")
                     .arg(QString::number(report.written), folder);
    // The failure and warning lines appear only when their count is at least 1.
    if (failed == 1)
        lines << byLanguage(lang, "1 fichier n'a pas pu être converti.", "1 file could not be converted.");
    else if (failed > 1)
        lines << byLanguage(lang, "%1 fichiers n'ont pas pu être convertis.", "%1 files could not be converted.")
                     .arg(failed);
    const int warned = int(report.warnings.size());
    if (warned == 1)
        lines << byLanguage(lang, "1 fichier converti avec des réserves.", "1 file converted with warnings.");
    else if (warned > 1)
        lines << byLanguage(lang, "%1 fichiers convertis avec des réserves.", "%1 files converted with warnings.")
                     .arg(warned);
    // A stopped batch ends the summary with the stop text and a period.
    if (report.stopped)
        lines << stoppedText(lang) + QLatin1Char('.');
    return lines.join(QLatin1Char('\n'));
}
} // namespace

MessageBoxRequest batchSummaryBox(const BatchReport& report, const QString& folder, const QString& lang)
{
    MessageBoxRequest request;
    // A stop alone keeps the Information icon; any failure or warning turns it to Warning.
    const bool clean = report.failures.isEmpty() && report.warnings.isEmpty();
    request.icon = clean ? QMessageBox::Information : QMessageBox::Warning;
    request.text = summaryText(report, folder, lang);
    // The details list every failure text, then every warning text, separated by blank lines.
    request.details = (report.failures + report.warnings).join(QStringLiteral("\n\n"));
    // The Open button, relabelled to open the folder, is offered only when at least one file was
    // written.
    if (report.written > 0) {
        request.buttons = QMessageBox::Open | QMessageBox::Ok;
        request.buttonTexts = {{QMessageBox::Open, byLanguage(lang, "Ouvrir le dossier", "Open folder")}};
    }
    return request;
}

} // namespace sonbrook
