#include "conversion_texts.h"

namespace sonbrook {

namespace {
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
    }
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
        return {};
    case ConversionStatus::CannotOpen:
        return byLanguage(lang, "Impossible d'utiliser le fichier ", "Can't use the file ") + source;
    case ConversionStatus::CannotWrite:
        // The cause comes from the system or the writers, in English in both languages.
        return byLanguage(lang, "Impossible d'écrire le fichier ", "Can't write the file ") + target
               + QStringLiteral("\n(") + QString::fromStdString(result.error) + QStringLiteral(")");
    }
    return {};
}

} // namespace sonbrook
