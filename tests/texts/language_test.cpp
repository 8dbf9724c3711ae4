#include "texts/language.h"

#include <gtest/gtest.h>

using namespace sonbrook;

// The words line 1 of the settings file holds; any other word is no language.
TEST(LanguageCodes, AreTheSettingsFileWords)
{
    EXPECT_EQ(languageCode(Language::French), "fr");
    EXPECT_EQ(languageCode(Language::English), "en");
    EXPECT_EQ(languageOfCode("fr"), Language::French);
    EXPECT_EQ(languageOfCode("en"), Language::English);
    for (const char* other : {"", "FR", "En", "de", "fr "})
        EXPECT_EQ(languageOfCode(other), std::nullopt) << other;
}
