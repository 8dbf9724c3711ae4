// The interface language of the desktop program.
#pragma once

#include <QString>

#include <optional>

namespace sonbrook {

enum class Language { French, English };

// The word that stands for the language in line 1 of the settings file: "fr" or "en".
QString languageCode(Language language);
// The language of such a word; nothing for any other word.
std::optional<Language> languageOfCode(const QString& code);

} // namespace sonbrook
