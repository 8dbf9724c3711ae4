// The main window's components and their layout.
#include "shell/forms/main_window.h"

#include "player/core/player.h"
#include "player/windows/file_list_view.h"
#include "shell/controls/panel_status_bar.h"
#include "shell/core/maker_site.h"
#include "shell/core/program_version.h"
#include "shell/forms/options_dialog.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>
#include <QVBoxLayout>

namespace sonbrook {

namespace {

// The designed client area, in pixels. The constructor adds the menu bar's height to clientHeight,
// so 503 is the room for the central widget and the status bar only.
constexpr int clientWidth = 715;
constexpr int clientHeight = 503; // below the menu bar
// One tooltip shared by both volume sliders, RxSlider1 and RxSlider3, which occupy the same grid
// cell.
const char* const volumeHint = "Volume du synthétiseur (utile en lecture et en enregistrement)";

// Builds a flat (auto-raise) tool button owned by parent. Its icon comes from the parent's style,
// so it follows the current theme. The text defaults to empty, which gives an icon-only button.
QToolButton* toolButton(QWidget* parent, const char* name, QStyle::StandardPixmap icon, const QString& text = {})
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setText(text);
    button->setAutoRaise(true);
    return button;
}

// Adds an entry to menu and gives it an object name. The menu's addAction creates the action with
// the menu as its owner.
QAction* menuItem(QMenu* menu, const char* name, const QString& text)
{
    QAction* action = menu->addAction(text);
    action->setObjectName(name);
    return action;
}

// The application's style, but a left click on a slider moves it to the click.
class AbsoluteClickStyle : public QProxyStyle {
public:
    // Answering SH_Slider_AbsoluteSetButtons with Qt::LeftButton makes a left click set the slider
    // to the clicked point instead of stepping by pageStep. Every other hint goes to the base
    // proxy, which passes it on to the application style.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == QStyle::SH_Slider_AbsoluteSetButtons)
            return Qt::LeftButton;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// Adds a titled menu to the bar and names it, as menuItem does for entries.
QMenu* menu(QMenuBar* bar, const char* name, const QString& title)
{
    QMenu* m = bar->addMenu(title);
    m->setObjectName(name);
    return m;
}

} // namespace

// The order of calls matters. The central widget's QVBoxLayout must exist before the create
// functions add to it. createToolBar must run before createMenus, which gives JvSpeedButton10 its
// default action. createMenus must run before the connect calls, which use the actions it creates.
TForm1::TForm1(Forms& forms, ProgramPaths paths) : paths(std::move(paths)), forms(forms)
{
    setWindowTitle("Sonbrook " + programVersion() + " - " + makerSiteAddress());
    // The interface starts in French, Qt's own texts too (qtbase_fr.qm of Debian's Qt translations).
    toolkitFrench_ = new QTranslator(this);
    // The lookup combines the locale, the "qtbase" base name and the "_" prefix in Qt's
    // translations directory. A failed load only logs a warning and leaves the translator empty,
    // but it still exists when useToolkitLanguage(lang) runs.
    if (!toolkitFrench_->load(QLocale(QLocale::French), QStringLiteral("qtbase"), QStringLiteral("_"),
                              QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        qWarning("Sonbrook: Qt's French translation is missing; its dialogs stay in English");
    useToolkitLanguage(lang);

    // The central widget holds one vertical column. createListArea and createPlayerRow static_cast
    // its layout to QVBoxLayout, so this layout type must not change.
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(6, 4, 6, 4);
    column->setSpacing(6);
    setCentralWidget(central);

    // JvControlBar1 is null until createToolBar runs, so the call must come before addWidget. The
    // three calls also fix the top-to-bottom order: tool bar, list area, player row.
    createToolBar();
    column->addWidget(JvControlBar1);
    createListArea();
    createPlayerRow();

    // Three panels. The options dialog writes its "saved" message into panel 2, the last one.
    StatusBar1 = new PanelStatusBar({80, 50, 50}, this);
    StatusBar1->setObjectName("StatusBar1");
    setStatusBar(StatusBar1);

    // Timer1 starts ticking every 500 ms as soon as the window exists. Timer2 gets the same
    // interval but is not started here.
    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(500);
    Timer1->start();
    Timer2 = new QTimer(this);
    Timer2->setObjectName("Timer2");
    Timer2->setInterval(500);

    // ExistingFiles lets the user pick several files at once, and only files that exist. The
    // filters are set right after by showMidiFilters for the current language.
    OpenDialog1 = new QFileDialog(this);
    OpenDialog1->setObjectName("OpenDialog1");
    // Qt's own dialog on every desktop: its filter ignores the case of extensions (".MID").
    OpenDialog1->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails);
    OpenDialog1->setFileMode(QFileDialog::ExistingFiles);
    showMidiFilters(lang);

    // No filter and no default extension: the conversion completes the name itself. The
    // dialog asks before a chosen file is replaced.
    SaveDialog1 = new QFileDialog(this);
    SaveDialog1->setObjectName("SaveDialog1");
    SaveDialog1->setOptions(QFileDialog::DontUseNativeDialog);
    // Save mode makes the dialog return a name that may not exist yet.
    SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);

    // Must follow createToolBar, because it calls setDefaultAction on JvSpeedButton10. Must
    // precede the connect calls below, which read the actions it creates (they are null before).
    createMenus();
    connectFileList();
    connectWebLinks();
    connectPlayer();

    // Every handler is wrapped by guarded. The menu entry and JvSpeedButton7 share
    // Paramtres1Click, and Conversion1 and Convertirlescochs1 both run convertall. JvSpeedButton10
    // needs no connection: its default action already triggers Arreterlaconversion1.
    connect(Quitter1, &QAction::triggered, this, guarded([this] { Quitter1Click(); }));
    connect(Paramtres1, &QAction::triggered, this, guarded([this] { Paramtres1Click(); }));
    connect(JvSpeedButton7, &QToolButton::clicked, this, guarded([this] { Paramtres1Click(); }));
    connect(Franais1, &QAction::triggered, this, guarded([this] { Franais1Click(); }));
    connect(English1, &QAction::triggered, this, guarded([this] { English1Click(); }));
    connect(Conversion1, &QAction::triggered, this, guarded([this] { convertall(); }));
    connect(Convertirlescochs1, &QAction::triggered, this, guarded([this] { convertall(); }));
    connect(Convertircefichier1, &QAction::triggered, this, guarded([this] { Convertircefichier1Click(); }));
    connect(JvSpeedButton3, &QToolButton::clicked, this, guarded([this] { JvSpeedButton3Click(); }));
    connect(Arreterlaconversion1, &QAction::triggered, this, guarded([this] { Arreterlaconversion1Click(); }));

    // Resizable, the list taking the room; it opens at the designed size.
    resize(clientWidth, clientHeight + menuBar()->sizeHint().height());
}

// The widgets created here all have this window or its children as Qt parent, so the default
// destructor leaves their deletion to the Qt parent chain.
TForm1::~TForm1() = default;

// The options dialog is modeless: it stays open beside the main window.
void TForm1::Paramtres1Click()
{
    // show alone leaves an already-open dialog wherever it is. raise and activateWindow bring it
    // in front of the main window and give it the keyboard focus.
    forms.Form2->show();
    forms.Form2->raise();
    forms.Form2->activateWindow();
}

// Builds the framed bar of large buttons (caption under the icon), then the hidden lyrics box at
// its right end.
void TForm1::createToolBar()
{
    // The bar's parent is centralWidget(), so setCentralWidget must already have run in the
    // constructor.
    auto* bar = new QFrame(centralWidget());
    bar->setObjectName("JvControlBar1");
    bar->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    JvControlBar1 = bar;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 3, 4, 3);
    row->setSpacing(2);

    // Each call appends the button to the row, so the order of the calls below is the
    // left-to-right order. The 80-pixel minimum keeps buttons with short captions from shrinking
    // to their text.
    auto large = [bar, row](const char* name, QStyle::StandardPixmap icon, const QString& text) {
        QToolButton* button = toolButton(bar, name, icon, text);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIconSize(QSize(32, 32));
        button->setMinimumWidth(80);
        row->addWidget(button);
        return button;
    };
    // "Ouvrir" comes first: the bar's front.
    JvSpeedButton2 = large("JvSpeedButton2", QStyle::SP_DialogOpenButton, QStringLiteral("Ouvrir"));
    JvSpeedButton7 = large("JvSpeedButton7", QStyle::SP_FileDialogDetailedView, QStringLiteral("Paramètres"));
    JvSpeedButton3 = large("JvSpeedButton3", QStyle::SP_DialogSaveButton, QStringLiteral("Convertir"));
    // Shows the stop action of the menu: its text, and enabled only while a conversion runs.
    JvSpeedButton10 = large("JvSpeedButton10", QStyle::SP_BrowserStop, QString());
    JvSpeedButton4 = large("JvSpeedButton4", QStyle::SP_DialogHelpButton, QStringLiteral("Aide"));
    // The stretch pushes the Karaoké button and memo1 to the right end of the bar.
    row->addStretch(1);
    // Beside the lyrics box: the large view of the same words.
    JvSpeedButton11 = large("JvSpeedButton11", QStyle::SP_MediaVolume, QStringLiteral("Karaoké"));

    // Stays hidden until the options dialog's CheckBox1Click shows it. Its fixed size keeps the
    // bar's height the same whether it shows or not.
    memo1 = new QPlainTextEdit(bar);
    memo1->setObjectName("memo1");
    memo1->setReadOnly(true);
    memo1->setFixedSize(217, 74);
    memo1->hide();
    row->addWidget(memo1);
}

// Adds the list row with stretch factor 1. On resize it takes all the extra height, while the tool
// bar and the player row keep theirs.
void TForm1::createListArea()
{
    QWidget* central = centralWidget();
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    // The cast is valid only because the constructor gave central a QVBoxLayout.
    static_cast<QVBoxLayout*>(central->layout())->addLayout(row, 1);

    ListView1 = new FileListView(central);
    ListView1->setObjectName("ListView1");
    ListView1->setHorizontalHeaderLabels(
        {QStringLiteral("Nom de fichier"), QStringLiteral("Durée"), QStringLiteral("Chemin complet")});
    ListView1->horizontalHeader()->resizeSection(0, 140);
    ListView1->horizontalHeader()->resizeSection(1, 70);
    // The full path takes the rest of the width (440 with the scroll bar hidden).
    row->addWidget(ListView1, 1);

    // The side column, from top to bottom: remove button, web button, a stretch, the volume
    // sliders, the "Volume" caption and the percent readout.
    auto* side = new QVBoxLayout;
    side->setSpacing(4);
    row->addLayout(side);
    JvSpeedButton5 = toolButton(central, "JvSpeedButton5", QStyle::SP_TrashIcon, QStringLiteral("Effacer"));
    JvSpeedButton5->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    JvSpeedButton5->setToolTip(QStringLiteral("Enlever de la liste"));
    JvSpeedButton5->setMinimumWidth(56);
    side->addWidget(JvSpeedButton5);
    JvSpeedButton6 = toolButton(central, "JvSpeedButton6", QStyle::SP_DriveNetIcon);
    JvSpeedButton6->setToolTip(QStringLiteral("Aller sur Kestrune"));
    JvSpeedButton6->setIconSize(QSize(24, 24));
    JvSpeedButton6->setMinimumWidth(56);
    side->addWidget(JvSpeedButton6);
    side->addStretch(1);

    // The output volume and the hidden master volume share one place.
    auto* sliders = new QGridLayout;
    side->addLayout(sliders);
    // Range 0..65000, starting at 8500 and hidden. It shares grid cell (0,0) with RxSlider3, so
    // one place serves whichever of the two is shown.
    RxSlider1 = new QSlider(Qt::Vertical, central);
    RxSlider1->setObjectName("RxSlider1");
    RxSlider1->setRange(0, 65000);
    RxSlider1->setPageStep(2500);
    RxSlider1->setValue(8500);
    RxSlider1->setToolTip(volumeHint);
    RxSlider1->hide();
    sliders->addWidget(RxSlider1, 0, 0, Qt::AlignHCenter);
    // Range 0..130 in steps of 10, starting at 100. That matches the "100" and "%" of Label2 and
    // Label3 below.
    RxSlider3 = new QSlider(Qt::Vertical, central);
    RxSlider3->setObjectName("RxSlider3");
    RxSlider3->setRange(0, 130);
    RxSlider3->setPageStep(10);
    RxSlider3->setValue(100);
    RxSlider3->setToolTip(volumeHint);
    RxSlider3->setMinimumHeight(120);
    sliders->addWidget(RxSlider3, 0, 0, Qt::AlignHCenter);

    Label1 = new QLabel(QStringLiteral("Volume"), central);
    Label1->setObjectName("Label1");
    Label1->setAlignment(Qt::AlignCenter);
    side->addWidget(Label1);
    auto* readout = new QHBoxLayout;
    readout->setSpacing(1);
    // Starts at "100", the initial value of RxSlider3. Label2 and Label3 each take half of the
    // readout row.
    Label2 = new QLabel(QStringLiteral("100"), central);
    Label2->setObjectName("Label2");
    Label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label3 = new QLabel(QStringLiteral("%"), central);
    Label3->setObjectName("Label3");
    readout->addWidget(Label2, 1);
    readout->addWidget(Label3, 1);
    side->addLayout(readout);
}

// The bottom row is added without stretch, so its height stays fixed when the window grows.
void TForm1::createPlayerRow()
{
    QWidget* central = centralWidget();
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    static_cast<QVBoxLayout*>(central->layout())->addLayout(row);

    previousButton = toolButton(central, "previousButton", QStyle::SP_MediaSkipBackward);
    previousButton->setToolTip(QStringLiteral("Fichier précédent"));
    row->addWidget(previousButton);
    // Play covers pause; hiding play uncovers it.
    auto* playPause = new QGridLayout;
    // Pause is created and added to cell (0,0) first, and play second. Play is therefore the later
    // sibling and is drawn on top. Hiding play is what reveals pause.
    JvSpeedButton9 = toolButton(central, "JvSpeedButton9", QStyle::SP_MediaPause);
    JvSpeedButton9->setToolTip(QStringLiteral("Pause"));
    JvSpeedButton8 = toolButton(central, "JvSpeedButton8", QStyle::SP_MediaPlay);
    JvSpeedButton8->setToolTip(QStringLiteral("Jouer"));
    JvSpeedButton8->setAutoFillBackground(true); // so it hides the pause button beneath
    playPause->addWidget(JvSpeedButton9, 0, 0);
    playPause->addWidget(JvSpeedButton8, 0, 0);
    row->addLayout(playPause);
    JvSpeedButton1 = toolButton(central, "JvSpeedButton1", QStyle::SP_MediaStop);
    JvSpeedButton1->setToolTip(QStringLiteral("Arrêter la lecture"));
    row->addWidget(JvSpeedButton1);
    nextButton = toolButton(central, "nextButton", QStyle::SP_MediaSkipForward);
    nextButton->setToolTip(QStringLiteral("Fichier suivant"));
    row->addWidget(nextButton);
    // All five player buttons get 22-pixel icons and the same focus policy.
    for (QToolButton* b : {previousButton, JvSpeedButton9, JvSpeedButton8, JvSpeedButton1, nextButton}) {
        b->setIconSize(QSize(22, 22));
        b->setFocusPolicy(Qt::StrongFocus); // Tab reaches every player control
    }

    // Both time labels are built the same way, so elapsed and total keep equal widths on each side
    // of the position slider.
    auto timeLabel = [central](const char* name) {
        auto* label = new QLabel(clockText(0), central);
        label->setObjectName(name);
        // Room for "1:00:00" in the window's font, so the slider does not move as time passes.
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("0:00:00")));
        label->setAlignment(Qt::AlignCenter);
        return label;
    };
    elapsedLabel = timeLabel("elapsedLabel");
    row->addWidget(elapsedLabel);
    // Range 0..500 with a page step of 30. The style below makes a left click jump straight to the
    // clicked point.
    RxSlider2 = new QSlider(Qt::Horizontal, central);
    RxSlider2->setObjectName("RxSlider2");
    RxSlider2->setRange(0, 500);
    RxSlider2->setPageStep(30);
    // A click moves the position to the click, as in media players, rather than by a page.
    auto* clickToPosition = new AbsoluteClickStyle;
    clickToPosition->setParent(RxSlider2);
    RxSlider2->setStyle(clickToPosition);
    row->addWidget(RxSlider2, 1);
    totalLabel = timeLabel("totalLabel");
    row->addWidget(totalLabel);
}

// "&" marks each entry's mnemonic: Alt and the letter open a menu of the bar, the letter alone
// picks an entry of an open menu.
void TForm1::createMenus()
{
    // Builds the four menus of the bar, then the context menu PopupMenu1. Delete, Escape and F1
    // are shortcuts with no modifier key.
    QMenuBar* bar = menuBar();
    Fichier1 = menu(bar, "Fichier1", QStringLiteral("&Fichier"));
    Ouvrir1 = menuItem(Fichier1, "Ouvrir1", QStringLiteral("&Ouvrir"));
    Ouvrir1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    Fichier1->addSeparator();
    Quitter1 = menuItem(Fichier1, "Quitter1", QStringLiteral("&Quitter"));
    Quitter1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    Edition1 = menu(bar, "Edition1", QStringLiteral("&Actions"));
    Enleverfichier1 = menuItem(Edition1, "Enleverfichier1", QStringLiteral("&Enlever fichier"));
    Enleverfichier1->setShortcut(QKeySequence(Qt::Key_Delete));
    Viderliste1 = menuItem(Edition1, "Viderliste1", QStringLiteral("&Vider liste"));
    Cochertout1 = menuItem(Edition1, "Cochertout1", QStringLiteral("Cocher &tout"));
    Edition1->addSeparator();
    Lire1 = menuItem(Edition1, "Lire1", QStringLiteral("&Lire"));
    Fenetrekaraoke1 = menuItem(Edition1, "Fenetrekaraoke1", QStringLiteral("Fenêtre &karaoké"));
    Fenetrekaraoke1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    previousAction = menuItem(Edition1, "previousAction", QStringLiteral("Fichier précé&dent"));
    nextAction = menuItem(Edition1, "nextAction", QStringLiteral("Fichier &suivant"));
    Paramtres1 = menuItem(Edition1, "Paramtres1", QStringLiteral("&Paramètres"));
    Conversion1 = menuItem(Edition1, "Conversion1", QStringLiteral("&Conversion"));
    Arreterlaconversion1 = menuItem(Edition1, "Arreterlaconversion1", QStringLiteral("A&rrêter la conversion"));
    // The icon is shown on JvSpeedButton10 through its default action, but hidden in the menu
    // itself.
    Arreterlaconversion1->setIcon(style()->standardIcon(QStyle::SP_BrowserStop)); // for its tool button
    Arreterlaconversion1->setIconVisibleInMenu(false);
    // Escape stops a conversion. The action starts disabled, and so does its tool button, which
    // follows the action's enabled state.
    Arreterlaconversion1->setShortcut(QKeySequence(Qt::Key_Escape));
    Arreterlaconversion1->setEnabled(false);
    // From here on the button shows the action's text, icon and enabled state, and a click
    // triggers the action. Arreterlaconversion1 must already exist, as must JvSpeedButton10 from
    // createToolBar.
    JvSpeedButton10->setDefaultAction(Arreterlaconversion1);

    Langue1 = menu(bar, "Langue1", QStringLiteral("&Langue"));
    // Both language entries are checkable. Français starts checked, matching the French texts the
    // window starts with.
    English1 = menuItem(Langue1, "English1", QStringLiteral("&English"));
    English1->setCheckable(true);
    Franais1 = menuItem(Langue1, "Franais1", QStringLiteral("&Français"));
    Franais1->setCheckable(true);
    Franais1->setChecked(true);

    Apropos1 = menu(bar, "Apropos1", QStringLiteral("&Informations"));
    Aide1 = menuItem(Apropos1, "Aide1", QStringLiteral("&Aide"));
    Aide1->setShortcut(QKeySequence(Qt::Key_F1));
    Siteweb1 = menuItem(Apropos1, "Siteweb1", QStringLiteral("&Site web"));
    VerifierMAJ1 = menuItem(Apropos1, "VerifierMAJ1", QStringLiteral("&Verifier MAJ"));
    Apropos2 = menuItem(Apropos1, "Apropos2", QStringLiteral("A &propos"));

    // The context menu, owned by the window. Two of its entries are created hidden.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    Lireenboucle1 = menuItem(PopupMenu1, "Lireenboucle1", QStringLiteral("Le lire en &boucle"));
    estersaturation1 = menuItem(PopupMenu1, "estersaturation1", QStringLiteral("Tester &saturation"));
    // Created but hidden, as is Autoset1.
    estersaturation1->setVisible(false);
    Autoset1 = menuItem(PopupMenu1, "Autoset1", QStringLiteral("A&utoset"));
    Autoset1->setVisible(false);
    PopupMenu1->addSeparator();
    Convertircefichier1 = menuItem(PopupMenu1, "Convertircefichier1", QStringLiteral("&Convertir ce fichier"));
    Convertirlescochs1 = menuItem(PopupMenu1, "Convertirlescochs1", QStringLiteral("Convertir les coc&hés"));
    PopupMenu1->addSeparator();
    Enleverfichier2 = menuItem(PopupMenu1, "Enleverfichier2", QStringLiteral("&Enlever fichier"));
    Enlevertout1 = menuItem(PopupMenu1, "Enlevertout1", QStringLiteral("&Vider liste"));
}

} // namespace sonbrook
