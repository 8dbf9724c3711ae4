#include "player/list_texts.h"

#include <limits>

namespace sonbrook {

int wholeSeconds(double seconds)
{
    // A crafted file can claim a length beyond the range of int, which a plain cast leaves undefined.
    const float single = static_cast<float>(seconds);
    if (!(single > 0.0f))
        return 0;
    if (single >= 2147483648.0f)
        return std::numeric_limits<int>::max();
    return static_cast<int>(single);
}

QString lengthText(int seconds)
{
    return QStringLiteral("%1'%2").arg(seconds / 60).arg(seconds % 60);
}

QString selectionCountText(int count, const QString& lang)
{
    if (count == 0)
        return {};
    QString noun;
    if (lang == QLatin1String("fr"))
        noun = count == 1 ? QStringLiteral(" fichier") : QStringLiteral(" fichiers");
    else if (lang == QLatin1String("en"))
        noun = count == 1 ? QStringLiteral(" file") : QStringLiteral(" files");
    return QString::number(count) + noun;
}

QString notAddedText(int count, const QString& lang)
{
    const bool one = count == 1;
    if (lang == QLatin1String("en"))
        return QString::number(count)
            + (one ? QStringLiteral(" file not added: not a readable MIDI file")
                   : QStringLiteral(" files not added: not readable MIDI files"));
    return QString::number(count)
        + (one ? QStringLiteral(" fichier non ajouté : pas un fichier MIDI lisible")
               : QStringLiteral(" fichiers non ajoutés : pas des fichiers MIDI lisibles"));
}

} // namespace sonbrook
