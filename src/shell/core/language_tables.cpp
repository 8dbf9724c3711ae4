/*
 * Builds, once, the table of every window text in French and English. Each row names the form, the
 * control's object name, which of its texts it sets, a column or item index that is 0 where it
 * does not apply, and the two texts. The window titles and the about box's link are made from the
 * version and the maker's site when the table is built, so they follow the build's settings. One
 * control can have several rows, one per property or index, and the same object name in two forms
 * gives rows that differ by form.
 */
#include "shell/core/language_tables.h"

#include "shell/core/maker_site.h"
#include "shell/core/program_version.h"

namespace sonbrook {

namespace {

// Returns the rows in the order written. A control with more than one text has a row for each: the
// main window's JvSpeedButton5 has both a Hint and a Caption row, and ListView1 has one
// ColumnCaption row for each of its columns 0, 1 and 2. GroupBox2 appears in Options and in
// OutputFolder, two controls told apart by form. Each language picks its own mnemonic: "&Vider
// liste" marks V, while "C&lear list" marks l. A "\n" in a text, as in the about box's Label1,
// breaks it onto two lines.
std::vector<LanguageRow> buildTable()
{
    using enum FormId;
    // Short aliases keep each row on one line; they are the TextProperty values themselves.
    constexpr auto Caption = TextProperty::Caption;
    constexpr auto Hint = TextProperty::Hint;
    constexpr auto Column = TextProperty::ColumnCaption;
    // ItemText rows use the index as the item's number in a list: ComboBox2's item 0 reads "Crête"
    // or "Peak".
    constexpr auto Item = TextProperty::ItemText;
    // With version V and site address A the main title reads "Sonbrook V - A", the same in both
    // languages, since the row's two text fields take this one string.
    const QString title = "Sonbrook " + programVersion() + " - " + makerSiteAddress();
    // The about box's title is likewise one string for both languages.
    const QString aboutTitle = "Sonbrook version " + programVersion();
    // QString::arg with two arguments fills %1 with the address and %2 with the name in one pass,
    // so a percent sign inside the address is not taken for a marker. The link then follows "Par "
    // or "By " in the about box's row.
    const QString link = QStringLiteral("<a href=\"%1\">%2</a>").arg(makerSiteAddress(), makerSiteName());
    // "&" before a letter of a menu text marks its mnemonic; it is not shown.
    return {
        {Main, "", Caption, 0, title, title},
        {Main, "JvSpeedButton2", Caption, 0, "Ouvrir", "Open"},
        {Main, "JvSpeedButton7", Caption, 0, "Paramètres", "Parameters"},
        {Main, "JvSpeedButton3", Caption, 0, "Convertir", "Conversion"},
        {Main, "JvSpeedButton4", Caption, 0, "Aide", "Help"},
        {Main, "Label1", Caption, 0, "Volume", "Volume"},
        {Main, "JvSpeedButton8", Hint, 0, "Jouer", "Play"},
        {Main, "JvSpeedButton9", Hint, 0, "Pause", "Pause"},
        {Main, "JvSpeedButton1", Hint, 0, "Arrêter la lecture", "Stop"},
        {Main, "previousButton", Hint, 0, "Fichier précédent", "Previous file"},
        {Main, "nextButton", Hint, 0, "Fichier suivant", "Next file"},
        {Main, "RxSlider1", Hint, 0, "Volume du synthétiseur (utile en lecture et en enregistrement)",
         "Output volume (record or play)"},
        {Main, "JvSpeedButton5", Hint, 0, "Enlever de la liste", "Remove from the list"},
        {Main, "JvSpeedButton6", Hint, 0, "Aller sur Kestrune", "Go to Kestrune"},
        {Main, "ListView1", Column, 0, "Nom de fichier", "Filename"},
        {Main, "ListView1", Column, 1, "Durée", "Length"},
        {Main, "ListView1", Column, 2, "Chemin complet", "Full path"},
        {Main, "Fichier1", Caption, 0, "&Fichier", "&File"},
        {Main, "Ouvrir1", Caption, 0, "&Ouvrir", "&Open"},
        {Main, "Quitter1", Caption, 0, "&Quitter", "&Quit"},
        {Main, "Edition1", Caption, 0, "&Actions", "&Actions"},
        {Main, "Enleverfichier1", Caption, 0, "&Enlever fichier", "&Remove a file"},
        {Main, "Viderliste1", Caption, 0, "&Vider liste", "C&lear list"},
        {Main, "Lire1", Caption, 0, "&Lire", "Rea&d"},
        {Main, "previousAction", Caption, 0, "Fichier précé&dent", "Pre&vious file"},
        {Main, "nextAction", Caption, 0, "Fichier &suivant", "&Next file"},
        {Main, "Paramtres1", Caption, 0, "&Paramètres", "&Parameters"},
        {Main, "Conversion1", Caption, 0, "&Conversion", "&Conversion"},
        {Main, "Arreterlaconversion1", Caption, 0, "A&rrêter la conversion", "&Stop conversion"},
        {Main, "Langue1", Caption, 0, "&Langue", "&Language"},
        {Main, "English1", Caption, 0, "&English", "&English"},
        {Main, "Franais1", Caption, 0, "&Français", "&Français"},
        {Main, "Apropos1", Caption, 0, "&Informations", "&Informations"},
        {Main, "Aide1", Caption, 0, "&Aide", "&Help"},
        {Main, "Siteweb1", Caption, 0, "&Site web", "&Website"},
        {Main, "VerifierMAJ1", Caption, 0, "&Verifier MAJ", "&Check updates"},
        {Main, "Apropos2", Caption, 0, "A &propos", "&About"},
        {Main, "Lireenboucle1", Caption, 0, "Le lire en &boucle", "&Play in loop"},
        {Main, "estersaturation1", Caption, 0, "Tester &saturation", "Test &saturation"},
        {Main, "Autoset1", Caption, 0, "A&utoset", "A&utoset"},
        {Main, "Convertircefichier1", Caption, 0, "&Convertir ce fichier", "Convert &this file"},
        {Main, "Convertirlescochs1", Caption, 0, "Convertir les coc&hés", "Convert &checked files"},
        {Main, "Enleverfichier2", Caption, 0, "&Enlever fichier", "&Remove from list"},
        {Main, "Enlevertout1", Caption, 0, "&Vider liste", "C&lear the list"},
        {Main, "Cochertout1", Caption, 0, "&Tout cocher", "Check &everything"},
        {Main, "JvSpeedButton5", Caption, 0, "Effacer", "Remove"},
        // The karaoke view, reached from the main window.
        {Main, "Fenetrekaraoke1", Caption, 0, "Fenêtre &karaoké", "&Karaoke window"},
        {Main, "JvSpeedButton11", Caption, 0, "Karaoké", "Karaoke"},
        {Main, "KaraokeView", Caption, 0, "Sonbrook - Karaoké", "Sonbrook - Karaoke"},
        {Main, "KaraokeIdle", Caption, 0, "Aucune chanson en lecture", "No song playing"},
        {Main, "KaraokeNoWords", Caption, 0, "Cette chanson n'a pas de paroles", "This song has no words"},
        {Main, "KaraokeHint", Caption, 0, "F11 : plein écran, Échap : en sortir", "F11: full screen, Esc: leave it"},

        {Options, "", Caption, 0, "Options", "Options"},
        {Options, "GroupBox3", Caption, 0, "Canaux", "Channels"},
        {Options, "RadioButton3", Hint, 0, "Le fichier de sortie sera \"Mono\"", "\"Mono\" output"},
        {Options, "RadioButton7", Hint, 0, "Le fichier de sortie sera \"Stereo\"", "\"Stereo\" output"},
        {Options, "Output", Caption, 0, "Format", "Format"},
        {Options, "Wav", Hint, 0, "Conversion au format wave", "File conversion to wave"},
        {Options, "Mp3", Hint, 0, "Conversion au format mp3", "File conversion to mp3"},
        {Options, "ogg", Hint, 0, "Conversion au format ogg", "File conversion to ogg"},
        {Options, "Flac", Hint, 0, "Conversion au format flac", "File conversion to flac"},
        {Options, "Opus", Hint, 0, "Conversion au format opus, toujours à 48000 Hz",
         "File conversion to opus, always at 48000 Hz"},
        {Options, "Label3", Caption, 0, "Niveau", "Level"},
        {Options, "Label3", Hint, 0, "Compression FLAC : 0 la plus rapide, 8 la plus forte",
         "FLAC compression: 0 fastest, 8 strongest"},
        {Options, "GroupBox1", Caption, 0, "Taux (Hz)", "Rate (Hz)"},
        {Options, "GroupBox2", Caption, 0, "Répertoire de sortie", "Output directory"},
        {Options, "GroupBox4", Caption, 0, "Fichier SF2", "SF2 file"},
        {Options, "Button3", Caption, 0, "Sauver", "Save"},
        {Options, "CheckBox3", Caption, 0, "Rejouer", "Replay"},
        {Options, "CheckBox2", Caption, 0, "Normaliser", "Normalize"},
        {Options, "ComboBox2", Item, 0, "Crête", "Peak"},
        {Options, "ComboBox2", Hint, 0,
         "Niveau des conversions avec « Normaliser » : la crête du fichier, ou une sonie intégrée (EBU R128), crêtes "
         "vraies sous -1 dBTP, à la place du volume. La lecture normalise à la crête.",
         "Level of conversions with \"Normalize\": the file's peak, or an integrated loudness (EBU R128), true peaks "
         "under -1 dBTP, in place of the volume. Playback normalizes to the peak."},
        {Options, "GroupBox5", Caption, 0, "Options du format Ogg", "Bitrate - Ogg format"},
        {Options, "GroupBox16", Caption, 0, "Debit nominal", "Nominal bitrate"},
        {Options, "GroupBox15", Caption, 0, "Debit maximum", "Maximum bitrate"},
        {Options, "GroupBox17", Caption, 0, "Debit minimum", "Minimum bitrate"},
        {Options, "Label9", Caption, 0, "taille", "Size"},
        {Options, "Label10", Caption, 0, "qualite", "Quality"},
        {Options, "AdvancedButton", Caption, 0, "Avancé...", "Advanced..."},
        {Options, "AdvancedOptions", Caption, 0, "Options avancées", "Advanced options"},
        {Options, "effects", Caption, 0, "Effets", "Effects"},
        {Options, "reverb", Caption, 0, "Réverbération", "Reverb"},
        {Options, "chorus", Caption, 0, "Chorus", "Chorus"},
        {Options, "synthesis", Caption, 0, "Synthèse", "Synthesis"},
        {Options, "polyphonyLabel", Caption, 0, "Polyphonie (voix)", "Polyphony (voices)"},
        {Options, "interpolation", Caption, 0, "Interpolation", "Interpolation"},
        {Options, "interpolationNone", Caption, 0, "Aucune", "None"},
        {Options, "interpolationLinear", Caption, 0, "Linéaire", "Linear"},
        {Options, "interpolation4th", Caption, 0, "4e ordre", "4th order"},
        {Options, "interpolation7th", Caption, 0, "7e ordre", "7th order"},
        {Options, "playing", Caption, 0, "Jeu", "Playing"},
        {Options, "transposeLabel", Caption, 0, "Transposition (demi-tons)", "Transpose (semitones)"},
        {Options, "tempoLabel", Caption, 0, "Tempo (facteur)", "Tempo (factor)"},
        {Options, "channels", Caption, 0, "Canaux MIDI", "MIDI channels"},
        {Options, "muteLabel", Caption, 0, "Muet", "Mute"},
        {Options, "soloLabel", Caption, 0, "Solo", "Solo"},
        {Options, "defaults", Caption, 0, "Par défaut", "Defaults"},
        {Options, "close", Caption, 0, "Fermer", "Close"},

        {About, "", Caption, 0, aboutTitle, aboutTitle},
        {About, "Label1", Caption, 0, "Vous utilisez Sonbrook\nConvertisseur Midi vers Wav/Mp3",
         "You are using Sonbrook\nMidi to Wav/Mp3 converter"},
        {About, "JvLinkLabel1", Caption, 0, "Par " + link, "By " + link},
        {About, "Button1", Caption, 0, "Fermer", "Close"},

        {OutputFolder, "GroupBox2", Caption, 0, "Répertoire de sortie", "Output directory"},
        {OutputFolder, "Button2", Caption, 0, "Convertir", "Conversion"},
    };
}

} // namespace

// Callers may keep the reference: the vector lives until the program ends and is not changed after
// it is built.
const std::vector<LanguageRow>& languageTable()
{
    // A function-local static is initialised once even when threads call this at the same time;
    // the version and site strings are read then, on the first call.
    static const std::vector<LanguageRow> table = buildTable();
    return table;
}

} // namespace sonbrook
