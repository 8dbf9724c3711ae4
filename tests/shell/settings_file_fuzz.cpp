// Fuzz target: any bytes as the contents of "start.ini".
#include "shell/core/settings_file.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray contents(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto lines = sonbrook::settingsLinesFromBytes(contents);
    if (!lines)
        return 0;
    // A parsed result must hold between RequiredSettingsLines and SettingsLineCount lines; the
    // trap makes the fuzzer record any other count as a crash.
    if (lines->size() < sonbrook::RequiredSettingsLines || lines->size() > sonbrook::SettingsLineCount)
        __builtin_trap();
    // Each line also goes through settingsNumber only so that the fuzzer can look for crashes; the
    // result is not used.
    for (const QString& line : *lines)
        sonbrook::settingsNumber(line);
    return 0;
}
