/*
 * Looks up the text of a message in French or English from one constant table, indexed by the
 * message's enum value. The table's rows must follow the enum's order exactly. A compile-time
 * check walks the table and stops the build if a row is missing, extra or out of place, so the
 * lookup can index the table directly without searching it. The lookup converts the stored UTF-8
 * bytes into a QString on each call.
 */
#include "texts/message_texts.h"

#include <iterator>

namespace sonbrook {

namespace {

// One row of the table: the enum value it belongs to, kept only for the compile-time order check,
// and its two texts as UTF-8 byte strings.
struct MessageRow {
    Message message;
    const char* french; // UTF-8
    const char* english;
};

// In the order of Message.
constexpr MessageRow messageRows[] = {
    {Message::SaturationTest, "Test de saturation", "Saturation test"},
    {Message::Playing, "Lecture du fichier midi", "Read the midi file"},
    {Message::Paused, "En pause", "Paused"},
    {Message::ConvertingMidi, "Conversion du midi", "Converting the midi file"},
    {Message::ConvertingToMono, "Conversion en mono", "Converting to mono"},
    {Message::ConvertingToMp3, "Conversion vers mp3", "Converting to mp3"},
    {Message::ConvertingToOgg, "Conversion vers ogg", "Converting to ogg"},
    {Message::ConvertingToFlac, "Conversion vers flac", "Converting to flac"},
    {Message::ConvertingToOpus, "Conversion vers opus", "Converting to opus"},
    {Message::ConversionStopped, "Conversion arrêtée", "Conversion stopped"},

    {Message::OneFileSelected, "%1 fichier", "%1 file"},
    {Message::FilesSelected, "%1 fichiers", "%1 files"},
    {Message::OneFileNotAdded, "%1 fichier non ajouté : pas un fichier MIDI lisible",
     "%1 file not added: not a readable MIDI file"},
    {Message::FilesNotAdded, "%1 fichiers non ajoutés : pas des fichiers MIDI lisibles",
     "%1 files not added: not readable MIDI files"},
    {Message::OneFileMissing, "%1 fichier de la liste précédente est introuvable",
     "%1 file of the previous list was not found"},
    {Message::FilesMissing, "%1 fichiers de la liste précédente sont introuvables",
     "%1 files of the previous list were not found"},

    {Message::CannotUseFile, "Impossible d'utiliser le fichier ", "Can't use the file "},
    {Message::CannotWriteFile, "Impossible d'écrire le fichier ", "Can't write the file "},
    {Message::CannotWriteInFolder, "Impossible d'écrire dans le dossier ", "Can't write in the folder "},
    {Message::NoOutputFolder, "Aucun répertoire de sortie n'est indiqué.", "No output folder is given."},
    {Message::NoOutputFormat, "Aucun format de sortie n'est choisi dans les options.",
     "No output format is chosen in the options."},
    {Message::ConvertedWithWarnings,
     "Le fichier %1 est converti, avec ces réserves :", "The file %1 was converted, with these warnings:"},
    {Message::ReplaceQuestion, "%1 existe déjà.\nVoulez-vous le remplacer ?",
     "%1 already exists.\nDo you want to replace it?"},
    {Message::NoFileWritten, "Aucun fichier écrit dans %1.", "No file written to %1."},
    {Message::OneFileWritten, "1 fichier écrit dans %1.", "1 file written to %1."},
    {Message::FilesWritten, "%1 fichiers écrits dans %2.", "%1 files written to %2."},
    {Message::OneFileNotConverted, "1 fichier n'a pas pu être converti.", "1 file could not be converted."},
    {Message::FilesNotConverted, "%1 fichiers n'ont pas pu être convertis.", "%1 files could not be converted."},
    {Message::OneFileWithWarnings, "1 fichier converti avec des réserves.", "1 file converted with warnings."},
    {Message::FilesWithWarnings, "%1 fichiers convertis avec des réserves.", "%1 files converted with warnings."},
    {Message::OpenFolder, "Ouvrir le dossier", "Open folder"},

    {Message::NotASoundFont, "Ce fichier n'est pas un SoundFont utilisable :\n",
     "This file is not a usable SoundFont:\n"},
    {Message::OptionsSaved, "Options enregistrées", "Options saved"},
    {Message::SettingsNotSaved, "Les paramètres n'ont pas pu être enregistrés :\n",
     "The settings could not be saved:\n"},
    {Message::RecordFolderTitle, "Selectionner votre répertoire d'enregistrement", "Select the record directory"},
    {Message::MidiFilesFilter, "Fichiers MIDI", "MIDI files"},
    {Message::AllFilesFilter, "Tous les fichiers (*)", "All files (*)"},

    {Message::PageNotOpened, "Impossible d'ouvrir cette page : aucun navigateur web n'a pu être lancé.\n",
     "This page could not be opened: no web browser could be started.\n"},
    {Message::WebsiteProblem, "Problème avec le site web", "Problem with the website"},
    {Message::CannotCheckVersion, "Problème pour vérifier la version", "Can't check the version"},
    {Message::CurrentVersion, "Vous avez la version la plus recente", "You have the most recent version"},
    {Message::NewerVersion, "Une nouvelle version existe\nAller sur le site web ?",
     "There is a new version\nCheck on the website?"},

    {Message::AudioInitError, "Erreur d'initialisation du son !", "Error initializing audio!"},
    {Message::ErrorCode, "\n(Code d'erreur : %1)", "\n(Error code: %1)"},
};

// Checks both the row count against Message::Count and each row's enum value against its index.
// For example, rows swapped at indexes 2 and 3 fail at i = 2, because messageRows[2].message is
// not Message(2).
constexpr bool oneRowPerMessageInOrder()
{
    if (std::size(messageRows) != size_t(Message::Count))
        return false;
    for (size_t i = 0; i < std::size(messageRows); ++i)
        if (messageRows[i].message != Message(i))
            return false;
    return true;
}
// Runs at compile time, so adding a Message without its row, or a row in the wrong place, stops
// the build rather than showing the wrong text at run time.
static_assert(oneRowPerMessageInOrder(), "messageRows holds one row per Message, in its order");

} // namespace

// Any language other than French takes the English text.
QString messageText(Message message, Language language)
{
    // Indexes directly by the enum's value, which the static_assert above guarantees matches the
    // row. Message::Count itself has no row, so it must not be passed here.
    const MessageRow& row = messageRows[size_t(message)];
    return QString::fromUtf8(language == Language::French ? row.french : row.english);
}

} // namespace sonbrook
