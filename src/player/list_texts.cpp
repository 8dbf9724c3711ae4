/*
 * Builds the file list's texts: the length column as minutes and unpadded seconds, the selection
 * count, and the count of files not added, each in French or English.
 */
#include "player/list_texts.h"

namespace sonbrook {

// No padding: 600 seconds gives 10'0 and 59 gives 0'59.
QString lengthText(int seconds)
{
    return QStringLiteral("%1'%2").arg(seconds / 60).arg(seconds % 60);
}

QString selectionCountText(int count, Language language)
{
    // A count of zero gives an empty text, so the count panel clears.
    if (count == 0)
        return {};
    // Any language other than French takes the English nouns.
    const QString noun = language == Language::French
                             ? (count == 1 ? QStringLiteral(" fichier") : QStringLiteral(" fichiers"))
                             : (count == 1 ? QStringLiteral(" file") : QStringLiteral(" files"));
    return QString::number(count) + noun;
}

QString notAddedText(int count, Language language)
{
    const bool one = count == 1;
    // Here it is the other way round: any language other than English gets the French text.
    if (language == Language::English)
        return QString::number(count)
               + (one ? QStringLiteral(" file not added: not a readable MIDI file")
                      : QStringLiteral(" files not added: not readable MIDI files"));
    return QString::number(count)
           + (one ? QStringLiteral(" fichier non ajouté : pas un fichier MIDI lisible")
                  : QStringLiteral(" fichiers non ajoutés : pas des fichiers MIDI lisibles"));
}

} // namespace sonbrook
