/*
 * Maps each interface language to its settings code and back: French gives "fr", any other
 * language "en", and a code that matches neither gives no language.
 */
#include "texts/language.h"

namespace sonbrook {

QString languageCode(Language language)
{
    return language == Language::French ? QStringLiteral("fr") : QStringLiteral("en");
}

std::optional<Language> languageOfCode(const QString& code)
{
    for (const Language language : {Language::French, Language::English})
        if (code == languageCode(language))
            return language;
    return std::nullopt;
}

} // namespace sonbrook
