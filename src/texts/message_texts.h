// The texts of message boxes, status-bar panels and dialogs, in both interface languages:
// one row per message, beside the control texts of src/shell/language_tables.
// A text that ends in a space, a colon or a line break is followed by a path or a page.
#pragma once

#include "texts/language.h"

#include <QString>

namespace sonbrook {

enum class Message {
    // Status texts of the player and of the conversions.
    SaturationTest, // the peak is measured
    Playing,
    Paused,
    ConvertingMidi,
    ConvertingToMono,
    ConvertingToMp3,
    ConvertingToOgg,
    ConvertingToFlac,
    ConvertingToOpus,
    ConversionStopped,
    // The file list; %1 is a count.
    OneFileSelected,
    FilesSelected,
    OneFileNotAdded,
    FilesNotAdded,
    OneFileMissing, // of the list of the last run
    FilesMissing,
    // The conversions' messages.
    CannotUseFile,       // then the source's path
    CannotWriteFile,     // then the target's path
    CannotWriteInFolder, // then the folder
    NoOutputFolder,
    NoOutputFormat,
    ConvertedWithWarnings, // %1: the source
    ReplaceQuestion,       // %1: the file
    NoFileWritten,         // %1: the folder
    OneFileWritten,        // %1: the folder
    FilesWritten,          // %1: the count, %2: the folder
    OneFileNotConverted,
    FilesNotConverted, // %1: the count
    OneFileWithWarnings,
    FilesWithWarnings, // %1: the count
    OpenFolder,        // the summary's button
    // Options and settings.
    NotASoundFont, // then the file's path
    OptionsSaved,
    SettingsNotSaved, // then the file's path
    RecordFolderTitle,
    MidiFilesFilter, // then the extensions
    AllFilesFilter,
    // The maker's site.
    PageNotOpened, // then the page
    WebsiteProblem,
    CannotCheckVersion,
    CurrentVersion,
    NewerVersion,
    // The engine.
    AudioInitError,
    ErrorCode, // %1: the engine's error code
    Count
};

QString messageText(Message message, Language language);

} // namespace sonbrook
