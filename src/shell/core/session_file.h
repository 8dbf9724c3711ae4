// The player's session, kept from one run of the program to the next beside the settings
// file: the list with its ticks, the output volume, "Karaoke" and "Rejouer". The settings file
// keeps its own lines; this one is written at every close.
#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace sonbrook {

struct SessionRow {
    QString path;
    bool ticked = true;
};

struct Session {
    std::vector<SessionRow> rows;
    // Percent; kept only when it differs from the settings file's, which it then overrides.
    std::optional<int> volume;
    bool karaoke = false;
    bool replay = false;
};

QString sessionFilePath(const QString& settingsFolder);

// Nothing when there is no such file or it cannot be read. Lines it does not know are passed
// over; a value that does not parse keeps its default.
std::optional<Session> readSession(const QString& path);

// Creates or replaces the file, and its folder if needed, through a temporary file renamed over
// it. A path holding a line break cannot be kept and is left out. False when it cannot be written.
bool writeSession(const QString& path, const Session& session);

} // namespace sonbrook
