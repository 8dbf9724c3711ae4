// TForm1, the main window. It owns what lives longer than one command: the file list,
// the toolbar and player controls, the status bar, the timers and the synthesiser handles.
// Its methods live with the subsystem that defines them: start-up, settings, languages and
// SoundFont loading in src/shell, the file list in src/player.
#pragma once

#include "engine/engine.h"
#include "shell/forms.h"

#include <QMainWindow>
#include <QString>

#include <functional>

class QAction;
class QFileDialog;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QSlider;
class QTimer;
class QToolButton;
class TMP3Out;
class TMSConverter;
class TVorbisOut;
class TWaveIn;
class TWaveOut;

namespace sonbrook {

class FileListView;
class PanelStatusBar;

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
    QToolButton* JvSpeedButton2; // "Ouvrir"
    QToolButton* JvSpeedButton7; // "Paramètres"
    QToolButton* JvSpeedButton3; // "Convertir"
    QToolButton* JvSpeedButton4; // "Aide"
    QPlainTextEdit* memo1;       // lyrics, hidden unless "Karaoke" is ticked

    FileListView* ListView1;
    QToolButton* JvSpeedButton5; // "Effacer"
    QToolButton* JvSpeedButton6; // the maker's web site

    QSlider* RxSlider1; // synthesiser master volume, hidden
    QSlider* RxSlider3; // output volume in percent
    QLabel* Label1;     // "Volume"
    QLabel* Label2;     // the volume value
    QLabel* Label3;     // "%"

    QSlider* RxSlider2;          // playing position in seconds
    QToolButton* JvSpeedButton8; // play, over JvSpeedButton9
    QToolButton* JvSpeedButton9; // pause
    QToolButton* JvSpeedButton1; // stop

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
    QAction* Paramtres1;
    QAction* Conversion1;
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

    // The pipeline, wired once: WaveIn1 feeds MSConverter1, which feeds WaveOut1;
    // WaveIn1 also feeds MP3Out1 and VorbisOut1.
    TWaveIn* WaveIn1;
    TMSConverter* MSConverter1;
    TWaveOut* WaveOut1;
    TMP3Out* MP3Out1;
    TVorbisOut* VorbisOut1;

    // Synthesiser handles; 0 means none. Freed explicitly before reuse and at shutdown.
    HSTREAM lengthstream = 0; // length probe of a file being added
    HSTREAM playstream = 0;   // the player's stream, or the decode stream of a rendering
    HENCODE encoder = 0;      // WAV encoder of a rendering
    HSTREAM peakstream = 0;   // peak measure
    HSOUNDFONT soundfont = 0; // the font in use

    QString lang = QStringLiteral("fr"); // interface language, "fr" or "en"
    bool stoprequested = false;          // ends running loops; `pause` stops dispatching

    const ProgramPaths paths;

    // Start-up and shutdown.
    bool FormCreate(); // false: the engine is unusable and the program must end
    void FormActivate();
    void FormCloseQuery();
    void FormClose();
    void ApplicationEvents1Exception();
    // Starts both timers again, as Play does: an error in a handler stops them
    // (ApplicationEvents1Exception), and the next Play must not find the display frozen.
    void startTimers();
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
    // Writes the user's settings file; a failure is told in the interface language.
    void storeSettings(const std::function<void(const QString& path)>& write);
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
    void addmidistring(const QString& path);
    void delselfile();
    void Viderliste1Click(); // clears the list
    void Cochertout1Click(); // ticks every row
    void JvDragDrop1Drop(const QStringList& paths);
    void ListView1DragDrop(QObject* source, const QPoint& position);
    void ListView1SelectItem(int row);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    Forms& forms;

    void createToolBar();
    void createListArea();
    void createPlayerRow();
    void createMenus();
    void createPipeline();
    void connectFileList();
    void applyLanguage(bool french);
    void chooseLanguage(bool french);
    void stopPipelineWriters();
    bool shutDown = false; // FormClose has run: the engine is released
};

} // namespace sonbrook
