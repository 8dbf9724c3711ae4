/*
 * Checks every text the program's four windows show, in French and in English, against a fixed
 * table and a list of texts that stay the same in both languages. expectedTexts gives one row per
 * control and property, and shownText reads that property back from the live object found by name.
 * shownTexts walks every object of every window to catch texts no row names, and one test flags
 * any text that appears unchanged in both languages. The remaining tests cover the menu actions
 * that switch language, the settings file they write, and Qt's own dialog texts.
 */
#include "program_fixture.h"

#include "shell/core/maker_site.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <map>

namespace sonbrook::test {
namespace {

// Column0 to Column2 must stay consecutive, because shownText finds the header column by
// subtracting Column0.
enum class Prop { Caption, Hint, Column0, Column1, Column2, Item0 };

// The texts of both languages, word for word, as the windows must show them.
struct Expected {
    // Indexes windows[e.window - 1] in expectEveryRowIn, so a value outside 1 to 4 reads past the
    // array.
    int window; // 1 to 4: TForm1 to TForm4
    // An empty string means the row checks the window itself rather than a child.
    const char* control;
    Prop prop;
    QString fr;
    QString en;
};

// Built anew on each call; a control can appear in several rows with different properties, as
// JvSpeedButton5 and Label3 do.
std::vector<Expected> expectedTexts()
{
    // SONBROOK_VERSION joins the literals at compile time; only the site address is added at run
    // time.
    const QString title = "Sonbrook " SONBROOK_VERSION " - " + makerSiteAddress();
    const QString link = "<a href=\"" + makerSiteAddress() + "\">Kestrune</a>";
    using enum Prop;
    return {
        {1, "", Caption, title, title},
        {1, "JvSpeedButton2", Caption, "Ouvrir", "Open"},
        {1, "JvSpeedButton7", Caption, "Paramètres", "Parameters"},
        {1, "JvSpeedButton3", Caption, "Convertir", "Conversion"},
        {1, "JvSpeedButton4", Caption, "Aide", "Help"},
        {1, "Label1", Caption, "Volume", "Volume"},
        {1, "JvSpeedButton8", Hint, "Jouer", "Play"},
        {1, "JvSpeedButton9", Hint, "Pause", "Pause"},
        {1, "JvSpeedButton1", Hint, "Arrêter la lecture", "Stop"},
        {1, "RxSlider1", Hint, "Volume du synthétiseur (utile en lecture et en enregistrement)",
         "Output volume (record or play)"},
        {1, "JvSpeedButton5", Hint, "Enlever de la liste", "Remove from the list"},
        {1, "JvSpeedButton6", Hint, "Aller sur Kestrune", "Go to Kestrune"},
        {1, "ListView1", Column0, "Nom de fichier", "Filename"},
        {1, "ListView1", Column1, "Durée", "Length"},
        {1, "ListView1", Column2, "Chemin complet", "Full path"},
        {1, "Fichier1", Caption, "Fichier", "File"},
        {1, "Ouvrir1", Caption, "Ouvrir", "Open"},
        {1, "Quitter1", Caption, "Quitter", "Quit"},
        {1, "Edition1", Caption, "Actions", "Actions"},
        {1, "Enleverfichier1", Caption, "Enlever fichier", "Remove a file"},
        {1, "Viderliste1", Caption, "Vider liste", "Clear list"},
        {1, "Lire1", Caption, "Lire", "Read"},
        {1, "Paramtres1", Caption, "Paramètres", "Parameters"},
        {1, "Conversion1", Caption, "Conversion", "Conversion"},
        {1, "Arreterlaconversion1", Caption, "Arrêter la conversion", "Stop conversion"},
        {1, "JvSpeedButton10", Caption, "Arrêter la conversion", "Stop conversion"},
        {1, "Langue1", Caption, "Langue", "Language"},
        {1, "English1", Caption, "English", "English"},
        {1, "Franais1", Caption, "Français", "Français"},
        {1, "Apropos1", Caption, "Informations", "Informations"},
        {1, "Aide1", Caption, "Aide", "Help"},
        {1, "Siteweb1", Caption, "Site web", "Website"},
        {1, "VerifierMAJ1", Caption, "Verifier MAJ", "Check updates"},
        {1, "Apropos2", Caption, "A propos", "About"},
        {1, "Lireenboucle1", Caption, "Le lire en boucle", "Play in loop"},
        {1, "estersaturation1", Caption, "Tester saturation", "Test saturation"},
        {1, "Autoset1", Caption, "Autoset", "Autoset"},
        {1, "Convertircefichier1", Caption, "Convertir ce fichier", "Convert this file"},
        {1, "Convertirlescochs1", Caption, "Convertir les cochés", "Convert checked files"},
        {1, "Enleverfichier2", Caption, "Enlever fichier", "Remove from list"},
        {1, "Enlevertout1", Caption, "Vider liste", "Clear the list"},
        {1, "Cochertout1", Caption, "Tout cocher", "Check everything"},
        {1, "JvSpeedButton5", Caption, "Effacer", "Remove"},
        {1, "Fenetrekaraoke1", Caption, "Fenêtre karaoké", "Karaoke window"},
        {1, "JvSpeedButton11", Caption, "Karaoké", "Karaoke"},
        {1, "KaraokeView", Caption, "Sonbrook - Karaoké", "Sonbrook - Karaoke"},
        {1, "KaraokeIdle", Caption, "Aucune chanson en lecture", "No song playing"},
        {1, "KaraokeNoWords", Caption, "Cette chanson n'a pas de paroles", "This song has no words"},
        {1, "KaraokeHint", Caption, "F11 : plein écran, Échap : en sortir", "F11: full screen, Esc: leave it"},
        {2, "", Caption, "Options", "Options"},
        {2, "GroupBox3", Caption, "Canaux", "Channels"},
        {2, "RadioButton3", Hint, "Le fichier de sortie sera \"Mono\"", "\"Mono\" output"},
        {2, "RadioButton7", Hint, "Le fichier de sortie sera \"Stereo\"", "\"Stereo\" output"},
        {2, "Output", Caption, "Format", "Format"},
        {2, "Wav", Hint, "Conversion au format wave", "File conversion to wave"},
        {2, "Mp3", Hint, "Conversion au format mp3", "File conversion to mp3"},
        {2, "ogg", Hint, "Conversion au format ogg", "File conversion to ogg"},
        {2, "Flac", Hint, "Conversion au format flac", "File conversion to flac"},
        {2, "Opus", Hint, "Conversion au format opus, toujours à 48000 Hz",
         "File conversion to opus, always at 48000 Hz"},
        {2, "Label3", Caption, "Niveau", "Level"},
        {2, "Label3", Hint, "Compression FLAC : 0 la plus rapide, 8 la plus forte",
         "FLAC compression: 0 fastest, 8 strongest"},
        {2, "GroupBox1", Caption, "Taux (Hz)", "Rate (Hz)"},
        {2, "GroupBox2", Caption, "Répertoire de sortie", "Output directory"},
        {2, "GroupBox4", Caption, "Fichier SF2", "SF2 file"},
        {2, "Button3", Caption, "Sauver", "Save"},
        {2, "CheckBox3", Caption, "Rejouer", "Replay"},
        {2, "CheckBox2", Caption, "Normaliser", "Normalize"},
        {2, "ComboBox2", Item0, "Crête", "Peak"},
        {2, "ComboBox2", Hint,
         "Niveau des conversions avec « Normaliser » : la crête du fichier, ou une sonie intégrée (EBU R128), crêtes "
         "vraies sous -1 dBTP, à la place du volume. La lecture normalise à la crête.",
         "Level of conversions with \"Normalize\": the file's peak, or an integrated loudness (EBU R128), true peaks "
         "under -1 dBTP, in place of the volume. Playback normalizes to the peak."},
        {2, "GroupBox5", Caption, "Options du format Ogg", "Bitrate - Ogg format"},
        {2, "GroupBox16", Caption, "Debit nominal", "Nominal bitrate"},
        {2, "GroupBox15", Caption, "Debit maximum", "Maximum bitrate"},
        {2, "GroupBox17", Caption, "Debit minimum", "Minimum bitrate"},
        {2, "Label9", Caption, "taille", "Size"},
        {2, "Label10", Caption, "qualite", "Quality"},
        {3, "", Caption, "Sonbrook version " SONBROOK_VERSION, "Sonbrook version " SONBROOK_VERSION},
        {3, "Label1", Caption, "Vous utilisez Sonbrook\nConvertisseur Midi vers Wav/Mp3",
         "You are using Sonbrook\nMidi to Wav/Mp3 converter"},
        {3, "JvLinkLabel1", Caption, "Par " + link, "By " + link},
        {3, "Button1", Caption, "Fermer", "Close"},
        {4, "GroupBox2", Caption, "Répertoire de sortie", "Output directory"},
        {4, "Button2", Caption, "Convertir", "Conversion"},
    };
}

// Reads from o the one property that a table row names; the row decides which cast is used, so a
// wrong Prop for a control's class dereferences a null pointer.
QString shownText(QObject* o, Prop prop)
{
    switch (prop) {
    case Prop::Hint:
        if (auto* a = qobject_cast<QAction*>(o))
            return a->toolTip();
        return qobject_cast<QWidget*>(o)->toolTip();
    case Prop::Column0:
    case Prop::Column1:
    case Prop::Column2:
        // Column1 gives 1 - 0 = 1, the second header item.
        return qobject_cast<QTableWidget*>(o)->horizontalHeaderItem(int(prop) - int(Prop::Column0))->text();
    case Prop::Item0:
        return qobject_cast<QComboBox*>(o)->itemText(0);
    case Prop::Caption:
        // Actions and menus are tried first, and their text goes through shownMenuText; group
        // boxes, buttons (check boxes and radio buttons included) and labels are compared raw.
        if (auto* a = qobject_cast<QAction*>(o))
            return shownMenuText(a->text());
        if (auto* m = qobject_cast<QMenu*>(o))
            return shownMenuText(m->title());
        if (auto* g = qobject_cast<QGroupBox*>(o))
            return g->title();
        if (auto* b = qobject_cast<QAbstractButton*>(o))
            return b->text();
        if (auto* l = qobject_cast<QLabel*>(o))
            return l->text();
        // Reached for window rows with an empty control and for any widget that is none of the
        // classes above.
        return qobject_cast<QWidget*>(o)->windowTitle();
    }
    // Only reached for a value outside the enum; it lets the function end with a return on every
    // path.
    return {};
}

// Starts the program once per test; each test then switches language itself.
class LanguageTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        start();
    }

    // french picks which column of each row must match; ASSERT_NE ends the test at the first
    // control that cannot be found.
    void expectEveryRowIn(bool french)
    {
        const QWidget* windows[] = {&form1(), &form2(), &form3(), &form4()};
        for (const Expected& e : expectedTexts()) {
            // The cast lets both branches of the next line give a plain QObject*, which is what
            // shownText takes.
            QWidget* window = const_cast<QWidget*>(windows[e.window - 1]);
            // *e.control is false only for the empty string, so those rows check the window's own
            // title.
            QObject* o = *e.control ? window->findChild<QObject*>(e.control) : window;
            ASSERT_NE(o, nullptr) << e.control;
            EXPECT_EQ(shownText(o, e.prop), french ? e.fr : e.en) << "TForm" << e.window << " " << e.control;
        }
    }

    // Texts that no table row names.
    void expectUntranslatedTexts()
    {
        // Run after each switch, so these texts must read the same in both languages.
        EXPECT_EQ(form2().RadioButton3->text(), "Mono");
        EXPECT_EQ(form2().RadioButton7->text(), "Stereo");
        EXPECT_EQ(form2().Wav->text(), "Wav");
        EXPECT_EQ(form2().Mp3->text(), "Mp3");
        EXPECT_EQ(form2().ogg->text(), "Ogg");
        EXPECT_EQ(form2().Flac->text(), "Flac");
        EXPECT_EQ(form2().Opus->text(), "Opus");
        EXPECT_EQ(form2().Label5->text(), "48000");
        EXPECT_EQ(form2().CheckBox1->text(), "Karaoke");
        EXPECT_EQ(form1().Label2->text(), "100");
        EXPECT_EQ(form1().Label3->text(), "%");
        // This tooltip stays French in English too, and the shared list of the next test repeats
        // it for that reason.
        EXPECT_EQ(form1().RxSlider3->toolTip(), "Volume du synthétiseur (utile en lecture et en enregistrement)");
        EXPECT_EQ(form3().Label2->text(), "Version " SONBROOK_VERSION);
        EXPECT_EQ(form3().Label3->text(), "Build");
        EXPECT_EQ(form3().Label4->text(), "3");
    }
};

// English is checked first, so the French pass follows a real switch away from English and not
// just the state at startup.
TEST_F(LanguageTest, EnglishAndFrenchWriteEveryRowOfTheTables)
{
    form1().lang2en();
    EXPECT_EQ(form1().lang, Language::English);
    expectEveryRowIn(false);
    expectUntranslatedTexts();
    form1().lang2fr();
    EXPECT_EQ(form1().lang, Language::French);
    expectEveryRowIn(true);
    expectUntranslatedTexts();
}

// Every text the windows show to the user (not the data they hold: paths, file names, lyrics),
// each with where it is.
std::map<QString, QString> shownTexts(const std::vector<QWidget*>& windows)
{
    // Keyed by the shown text, so each distinct text counts once; emplace keeps the first place
    // where it was found.
    std::map<QString, QString> texts;
    auto add = [&](const QString& text, const QObject* where, const char* what) {
        // Trimmed first, so texts that differ only by spaces at the ends count as one.
        const QString shown = shownMenuText(text).trimmed();
        const bool soundFont = shown.endsWith(".sf2", Qt::CaseInsensitive); // the font in use
        // Texts with no letter at all are skipped: an empty tooltip, "100" and "%" never enter the
        // map.
        if (!soundFont && std::any_of(shown.begin(), shown.end(), [](QChar c) { return c.isLetter(); }))
            texts.emplace(shown, where->objectName() + " " + what);
    };
    for (QWidget* window : windows) {
        // The window itself is listed first, then every descendant that findChildren returns.
        std::vector<QObject*> objects{window};
        for (QObject* o : window->findChildren<QObject*>())
            objects.push_back(o);
        for (QObject* o : objects) {
            // Qt's own dialogs are translated by Qt (not all of their parts again after a switch);
            // the karaoke view's lines and title are the song's.
            bool inFileDialog = false;
            // Climbs the parent chain and stops at the first file dialog, so any object nested
            // inside one is skipped.
            for (QObject* up = o; up && !inFileDialog; up = up->parent())
                inFileDialog = qobject_cast<QFileDialog*>(up) != nullptr;
            // Built once, on the first call, and shared by every later call.
            static const QStringList songTexts = {"KaraokeLine", "KaraokeNext", "KaraokeTitle"};
            if (inFileDialog || songTexts.contains(o->objectName()))
                continue;
            if (auto* w = qobject_cast<QWidget*>(o)) {
                // Only top-level widgets add a title; the window title of a child widget is not
                // shown and is ignored.
                if (w->isWindow())
                    add(w->windowTitle(), w, "title");
                add(w->toolTip(), w, "hint");
            }
            if (auto* a = qobject_cast<QAction*>(o)) {
                add(a->text(), a, "text");
                // The tooltip is added as a hint only when it differs from the action's shown
                // text.
                if (a->toolTip() != shownMenuText(a->text()))
                    add(a->toolTip(), a, "hint");
            }
            if (auto* m = qobject_cast<QMenu*>(o))
                add(m->title(), m, "title");
            if (auto* b = qobject_cast<QAbstractButton*>(o))
                add(b->text(), b, "text");
            if (auto* l = qobject_cast<QLabel*>(o))
                add(l->text(), l, "text");
            if (auto* g = qobject_cast<QGroupBox*>(o))
                add(g->title(), g, "title");
            if (auto* e = qobject_cast<QLineEdit*>(o))
                add(e->placeholderText(), e, "placeholder");
            if (auto* c = qobject_cast<QComboBox*>(o))
                for (int i = 0; i < c->count(); ++i)
                    add(c->itemText(i), c, "item");
            if (auto* t = qobject_cast<QTableWidget*>(o))
                for (int i = 0; i < t->columnCount(); ++i)
                    add(t->horizontalHeaderItem(i)->text(), t, "column");
        }
    }
    // Texts found nowhere in the windows, such as the file dialog's name filters, must be added by
    // the caller.
    return texts;
}

// A text shown in both languages is one the other language left behind, unless it is one of
// the words both share.
TEST_F(LanguageTest, EveryShownTextOfEveryWindowSpeaksTheLanguageInUse)
{
    // The same windows are walked once after lang2fr and once after lang2en, and the two maps are
    // compared key by key.
    const std::vector<QWidget*> windows = {&form1(), &form2(), &form3(), &form4()};
    form1().lang2fr();
    std::map<QString, QString> french = shownTexts(windows);
    // Name filters are not widget texts, so they are added by hand to each language's map.
    for (const QString& filter : form1().OpenDialog1->nameFilters())
        french.emplace(filter, "OpenDialog1 filter");
    form1().lang2en();
    std::map<QString, QString> english = shownTexts(windows);
    for (const QString& filter : form1().OpenDialog1->nameFilters())
        english.emplace(filter, "OpenDialog1 filter");
    const QString version = SONBROOK_VERSION;
    // Texts that are expected to be identical in both languages; any other text found in both maps
    // is reported.
    const QStringList shared = {"Volume", "Pause", "Options", "Format", "Conversion", "Actions", "English", "Français",
                                "Informations", "Autoset", "Mono", "Stereo", "Wav", "Mp3", "Ogg", "Flac", "Opus",
                                "Karaoke", "Build", "Version " + version, "Sonbrook version " + version, "AutoSelect",
                                "Compression", "Sonbrook " + version + " - " + makerSiteAddress(), "Chorus",
                                "Interpolation", "Solo",
                                // Kept in French in both languages, as designed.
                                "Volume du synthétiseur (utile en lecture et en enregistrement)"};
    // Each entry names where the text was first found in French, then the text itself.
    QStringList leftBehind;
    // A text counts as left behind when it is in both maps, is not shared, and is not a plain
    // number with a unit; "128 kbps" and "-23 LUFS" both pass the pattern and are ignored.
    for (const auto& [text, where] : french)
        if (english.count(text) && !shared.contains(text)
            && !QRegularExpression("^(\\d+ kbps|-\\d+ LUFS)$").match(text).hasMatch())
            leftBehind.append(where + ": " + text);
    EXPECT_TRUE(leftBehind.isEmpty()) << leftBehind.join("\n").toStdString();
    // The map holds distinct texts only, so more than 90 of them means the walk went through the
    // windows and did not stop at their top level.
    EXPECT_GT(french.size(), 90u); // the walk reached the windows' texts
}

// lang2en only rewrites texts: the check marks stay on French and no window opens, unlike a menu
// trigger, which moves the check mark.
TEST_F(LanguageTest, TheRoutinesChangeNoCheckMarkAndShowNoWindow)
{
    form1().lang2en();
    // Franais1 is checked from startup because the program starts in French.
    EXPECT_TRUE(form1().Franais1->isChecked());
    EXPECT_FALSE(form1().English1->isChecked());
    EXPECT_FALSE(form2().isVisible());
    EXPECT_FALSE(form3().isVisible());
    EXPECT_FALSE(form4().isVisible());
}

// A 14-line settings file whose first line holds the language; the menu must rewrite that line
// alone and keep every other line byte for byte, CRLF included.
TEST_F(LanguageTest, MenuChoiceRewritesOnlyLineOneOfTheSettingsFile)
{
    writeSettings({"fr", "8500", "stereo", "wav", "11", "3", "/out", "", "99", "nonorme", "0", "0", "0", "20"});
    // Triggering the action, as the user does, moves the check mark, changes the texts and saves
    // the file.
    form1().English1->trigger();
    EXPECT_TRUE(form1().English1->isChecked());
    EXPECT_FALSE(form1().Franais1->isChecked());
    EXPECT_EQ(form1().JvSpeedButton2->text(), "Open");
    EXPECT_EQ(settingsBytes(),
              "en\r\n8500\r\nstereo\r\nwav\r\n11\r\n3\r\n/out\r\n\r\n99\r\nnonorme\r\n0\r\n0\r\n0\r\n20\r\n");
    // The language already in use: the same texts, the same line.
    form1().English1->trigger();
    EXPECT_TRUE(form1().English1->isChecked());
    EXPECT_EQ(settingsBytes().left(4), "en\r\n");
    form1().Franais1->trigger();
    EXPECT_TRUE(form1().Franais1->isChecked());
    EXPECT_FALSE(form1().English1->isChecked());
    EXPECT_EQ(form1().lang, Language::French);
    // The first ten bytes show line one changed back to "fr" while line two stayed "8500".
    EXPECT_EQ(settingsBytes().left(10), "fr\r\n8500\r\n");
    // Timer1 must still run after the file has been rewritten twice.
    EXPECT_TRUE(form1().Timer1->isActive());
}

// Choosing a language before anything was saved creates the settings file from the defaults,
// so the choice survives a restart and the player's timers keep running.
TEST_F(LanguageTest, WithoutASettingsFileTheChoiceCreatesIt)
{
    // Timer2 is started by hand, so the check below shows that saving the choice leaves it
    // running.
    form1().Timer2->start();
    form1().English1->trigger();
    EXPECT_EQ(form1().lang, Language::English);
    EXPECT_EQ(shownMenuText(form1().Cochertout1->text()), "Check everything");
    EXPECT_TRUE(form1().English1->isChecked());
    EXPECT_FALSE(form1().Franais1->isChecked());
    // The defaults match the file of the previous test except for line seven, the output
    // directory, which is empty here.
    EXPECT_EQ(settingsBytes(),
              "en\r\n8500\r\nstereo\r\nwav\r\n11\r\n3\r\n\r\n\r\n99\r\nnonorme\r\n0\r\n0\r\n0\r\n20\r\n");
    EXPECT_TRUE(form1().Timer1->isActive());
    EXPECT_TRUE(form1().Timer2->isActive());
    // messages is the fixture's record; it staying empty means creating the file raised no
    // message.
    EXPECT_TRUE(messages.empty());

    // A second start reads the file just written, so the English choice must survive it.
    start();
    EXPECT_EQ(form1().lang, Language::English);
    EXPECT_TRUE(form1().English1->isChecked());
    EXPECT_EQ(form1().JvSpeedButton2->text(), "Open");
}

// Qt's own texts: the buttons of a message box made now, and those of a file dialog that
// already exists, follow the interface language as it changes.
TEST_F(LanguageTest, StandardButtonsAndFileDialogsSpeakTheInterfaceLanguage)
{
    // A new box is built on each call, so its buttons show the translation in force at that
    // moment.
    auto yesNo = [] {
        QMessageBox box(QMessageBox::Question, QString(), QString(), QMessageBox::Yes | QMessageBox::No);
        return QStringList({box.button(QMessageBox::Yes)->text(), box.button(QMessageBox::No)->text()});
    };
    // Reads a button of the existing OpenDialog1, which checks that a dialog made before the
    // switch has its text rewritten.
    auto cancel = [this] {
        return form1().OpenDialog1->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->text();
    };
    EXPECT_EQ(yesNo(), QStringList({"&Oui", "&Non"})); // French from the start
    EXPECT_EQ(cancel(), "Annuler");
    // The switch goes through the menu action, the same path the user takes.
    form1().English1->trigger();
    EXPECT_EQ(yesNo(), QStringList({"&Yes", "&No"}));
    EXPECT_EQ(cancel(), "Cancel");
    form1().Franais1->trigger();
    EXPECT_EQ(yesNo(), QStringList({"&Oui", "&Non"}));
    EXPECT_EQ(cancel(), "Annuler");
}

} // namespace
} // namespace sonbrook::test
