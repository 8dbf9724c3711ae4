// TForm1, the main window. It owns what lives longer than one command: the file list,
// the toolbar and player controls, the status bar, the timers and the synthesiser handles.
// Its methods live with the subsystem that defines them: start-up, settings, languages and
// SoundFont loading in src/shell; the file list, the player and the karaoke view in
// src/player; the conversions and the batch in src/convert.
#pragma once

#include "convert/core/conversion.h"
#include "engine/engine.h"
#include "shell/core/http_download.h"
#include "shell/forms/forms.h"
#include "texts/language.h"

#include <QMainWindow>
#include <QString>

#include <functional>
#include <optional>

class QAction;
class QFileDialog;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QSlider;
class QTimer;
class QToolButton;
class QTranslator;
class QUrl;

namespace sonbrook {

class FileListView;
class PanelStatusBar;
class PlayerHostAdapter;

// The folder of the executable, which holds the default SoundFont and the default
// "start.ini", and the folder of the user's "start.ini". Tests point them at folders of their own.
struct ProgramPaths {
    QString programFolder;
    QString settingsFolder;
};

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    TForm1(Forms& forms, ProgramPaths paths);
    ~TForm1() override;

    // Tool bar.
    QWidget* JvControlBar1;
    QToolButton* JvSpeedButton2;  // "Ouvrir"
    QToolButton* JvSpeedButton7;  // "Paramètres"
    QToolButton* JvSpeedButton3;  // "Convertir"
    QToolButton* JvSpeedButton10; // "Arrêter la conversion", enabled while converting
    QToolButton* JvSpeedButton4;  // "Aide"
    QToolButton* JvSpeedButton11; // the karaoke view
    QPlainTextEdit* memo1;        // lyrics, hidden unless "Karaoke" is ticked

    FileListView* ListView1;
    QToolButton* JvSpeedButton5; // "Effacer"
    QToolButton* JvSpeedButton6; // the maker's web site

    QSlider* RxSlider1; // synthesiser master volume, hidden
    QSlider* RxSlider3; // output volume in percent
    QLabel* Label1;     // "Volume"
    QLabel* Label2;     // the volume value
    QLabel* Label3;     // "%"

    QSlider* RxSlider2;          // playing position in seconds; a click moves it to the click
    QToolButton* JvSpeedButton8; // play, over JvSpeedButton9
    QToolButton* JvSpeedButton9; // pause
    QToolButton* JvSpeedButton1; // stop
    QToolButton* previousButton; // the row before the one played
    QToolButton* nextButton;     // the row after it
    QLabel* elapsedLabel;        // the playing position, left of RxSlider2
    QLabel* totalLabel;          // the length of the file played, right of it

    PanelStatusBar* StatusBar1; // 0: selection or percentage, 1: percentage, 2: activity
    QTimer* Timer1;             // position display, 500 ms, running
    QTimer* Timer2;             // player sequencer, 500 ms, stopped
    QFileDialog* OpenDialog1;   // MIDI files
    QFileDialog* SaveDialog1;   // the name of a single conversion's output

    QMenu* Fichier1;
    QAction* Ouvrir1;
    QAction* Quitter1;
    QMenu* Edition1;
    QAction* Enleverfichier1;
    QAction* Viderliste1;
    QAction* Cochertout1;
    QAction* Lire1;
    QAction* Fenetrekaraoke1; // the karaoke view; Ctrl+K
    QAction* previousAction;  // also the previous button
    QAction* nextAction;      // also the next button
    QAction* Paramtres1;
    QAction* Conversion1;
    QAction* Arreterlaconversion1; // stops a conversion or a batch; Escape
    QMenu* Langue1;
    QAction* English1;
    QAction* Franais1;
    QMenu* Apropos1;
    QAction* Aide1;
    QAction* Siteweb1;
    QAction* VerifierMAJ1;
    QAction* Apropos2;

    QMenu* PopupMenu1; // the list's context menu
    QAction* Lireenboucle1;
    QAction* estersaturation1;
    QAction* Autoset1;
    QAction* Convertircefichier1;
    QAction* Convertirlescochs1;
    QAction* Enleverfichier2;
    QAction* Enlevertout1;

    // Synthesiser handles; 0 means none. Freed explicitly before reuse and at shutdown.
    // The playing stream belongs to the player (`player`).
    HSTREAM lengthstream = 0; // length probe of a file being added
    HSOUNDFONT soundfont = 0; // the font in use

    Language lang = Language::French; // interface language
    bool stoprequested = false;       // ends running loops; `pause` stops dispatching
    bool haltplaylist = false;        // the player does not go on to the next row

    const ProgramPaths paths;

    // Start-up and shutdown.
    bool FormCreate(); // false: the engine is unusable and the program must end
    void FormCloseQuery();
    void FormClose();
    void ApplicationEvents1Exception();
    void Quitter1Click();
    void basserror(const QString& text);
    void pause(int milliseconds);

    // Runs an event handler; an error escaping it goes to ApplicationEvents1Exception,
    // as an error reaching the message loop would.
    template <typename Handler>
    auto guarded(Handler handler)
    {
        return [this, handler] { runGuarded(handler); };
    }
    void runGuarded(const std::function<void()>& handler);

    // Settings file and options dialog.
    void initsoft();
    // The list, the output volume, "Karaoke" and "Rejouer" of the last run, and back.
    void restoreSession();
    void storeSession();
    // Writes the user's settings file; a failure is told in the interface language. False: not written.
    bool storeSettings(const std::function<void(const QString& path)>& write);
    void Paramtres1Click(); // also the "Paramètres" tool button

    // Interface language.
    void lang2fr();
    void lang2en();
    void Franais1Click();
    void English1Click();

    // SoundFont.
    bool loadsf2(const QString& path); // false: not a usable SoundFont, nothing changed

    // File list.
    void addafile();
    // Adds the files in order; how many could not be added is told in the status bar.
    void addmidifiles(const QStringList& paths);
    bool addmidistring(const QString& path); // false: not added
    void delselfile();
    void Viderliste1Click(); // clears the list
    void Cochertout1Click(); // ticks every row
    void JvDragDrop1Drop(const QStringList& paths);
    void ListView1DragDrop(QObject* source, const QPoint& position);
    void ListView1SelectItem(int row);

    // Web links, help and the update check.
    bool gzipstate = false;       // whether the last successful download came gzip-encoded
    HttpLimits updateCheckLimits; // tests shorten the time-outs
    // `failed` runs if the opener later finds nothing to show the page with.
    bool BrowseURL(const QString& URL, const std::function<void()>& failed = {});
    // Opens a page; one that cannot be opened is told in a message box, at once or when the
    // opener gives up. False: not opened.
    bool showPage(const QUrl& page);
    void Aide1Click();
    void JvSpeedButton4Click(); // "Aide"
    void Siteweb1Click();
    void JvSpeedButton6Click(); // the maker's web site
    void VerifierMAJ1Click();
    void Apropos2Click();
    void dodownload(const QString& URL);
    HttpOutcome DownloadHTTPstream(const QString& URL, QByteArray& Stream);

    // The player's host adapter, which owns the player, the lyrics feed and the level analysis
    // (src/player/windows).
    PlayerHostAdapter* playerHost = nullptr;
    void readamidi(const QString& path, bool loop);
    bool dozestop();
    // Ends playback for a conversion, a SoundFont change or the end of the program.
    void endPlayback();
    // Says the player's state in the status bar again, in the language now chosen.
    void retellPlayerState();
    void JvSpeedButton8Click(); // play, also resume
    void Lire1Click();
    void JvSpeedButton9Click(); // pause
    void JvSpeedButton1Click(); // stop playback, also a conversion
    void ListView1DblClick();
    void Lireenboucle1Click();
    void Fenetrekaraoke1Click(); // also its tool button
    void previousClick();
    void nextClick();
    // Space: pauses while a file plays, plays otherwise.
    void playPause();
    // The elapsed and total time beside the position control.
    void showPlayingTime();
    void Timer2Timer(); // sequencer
    void Timer1Timer(); // position display
    void RxSlider2Change();
    void RxSlider3Change();
    void RxSlider1Change();
    void Label1DblClick();
    void estersaturation1Click();
    void Autoset1Click();
    QStringList midigetmaxlevel(const QString& path);
    void midisetthelevel(const QString& path, const QString& target);

    // Conversion (src/convert).
    // Converts one file with the progress in the status bar; a stop is told there too.
    ConversionResult doconversion(const ConversionOptions& options, const QString& MidiPath, const QString& OutPath,
                                  Placing placing);
    void deboutsav(); // disables the commands that start a conversion, enables its stop
    void enboutsav(); // the other way round
    // Converts the ticked rows with the options of the moment, then tells what it did.
    void convertall();
    ConversionResult singleconv(const QString& MidiPath, const QString& Target, const ConversionOptions& options);
    void singleconv2(const QString& MidiPath, QString TargetName);
    QString givename(const QString& MidiPath, const QString& folder, OutputFormat format);
    void Convertircefichier1Click();
    void JvSpeedButton3Click();
    void Arreterlaconversion1Click();
    // Opens a folder in the desktop's file manager.
    bool openFolder(const QString& folder);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    Forms& forms;

    void createToolBar();
    void createListArea();
    void createPlayerRow();
    void createMenus();
    void connectFileList();
    void connectWebLinks();
    HttpResponse downloadWhileResponsive(const QString& URL, const HttpLimits& limits);
    void applyLanguage(Language language);
    void useToolkitLanguage(Language language);
    void showMidiFilters(Language language);                // the file-open dialog's filters
    std::optional<QStringList> storedSettingsLines() const; // the user's, else the defaults
    void chooseLanguage(Language language);
    void connectPlayer();
    friend class PlayerHostAdapter;
    bool shutDown = false;       // FormClose has run: the engine is released
    int settingsVolume_ = 100;   // the output volume the settings file gave at start
    QTranslator* toolkitFrench_; // Qt's own texts (standard buttons, file dialogs) in French
};

} // namespace sonbrook
