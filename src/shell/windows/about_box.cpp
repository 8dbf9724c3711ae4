/*
 * Builds the about box: centred labels with the program name, the version and the build, a link to
 * the maker's site and a close button, all in one column. The box is sized to at least 268 by 230
 * when it is built and again each time it shows, so texts changed by the language switch still
 * fit. Clicking the link opens the home page through the main window. The button only hides the
 * box, which stays alive to be shown again.
 */
#include "shell/forms/about_box.h"

#include "shell/core/maker_site.h"
#include "shell/core/program_version.h"
#include "shell/core/version_file.h"
#include "shell/core/web_address.h"
#include "shell/forms/main_window.h"
#include "shell/windows/designed_size.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace sonbrook {

TForm3::TForm3(Forms& forms) : forms(forms)
{
    // A fixed box without title-bar buttons: its own button closes it.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle("Sonbrook version " + programVersion());

    auto label = [this](const char* name, const QString& text) {
        auto* l = new QLabel(text, this);
        l->setObjectName(name);
        l->setAlignment(Qt::AlignCenter);
        return l;
    };
    Label1 = label("Label1", QStringLiteral("Vous utilisez Sonbrook\nConvertisseur Midi vers Wav/Mp3"));
    // The bold font is copied from the label's own, so its family and size stay those of the
    // platform.
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    Label2 = label("Label2", versionLabel());
    Label3 = label("Label3", QStringLiteral("Build"));
    Label4 = label("Label4", QStringLiteral("3"));
    JvLinkLabel1 =
        label("JvLinkLabel1", QStringLiteral("Par <a href=\"%1\">%2</a>").arg(makerSiteAddress(), makerSiteName()));
    JvLinkLabel1->setTextFormat(Qt::RichText);
    Button1 = new QPushButton(QStringLiteral("Fermer"), this);
    Button1->setObjectName("Button1");

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 16, 12, 12);
    column->setSpacing(10);
    column->addWidget(Label1);
    // The stretches share out spare height above and below the version lines when the box is
    // taller than its contents.
    column->addStretch(1);
    column->addWidget(Label2);
    auto* build = new QHBoxLayout;
    build->addStretch(1);
    build->addWidget(Label3);
    build->addWidget(Label4);
    build->addStretch(1);
    column->addLayout(build);
    column->addStretch(1);
    column->addWidget(JvLinkLabel1);
    column->addWidget(Button1, 0, Qt::AlignHCenter);

    fitToTexts();

    // The link's target, number and text do not matter: it always leads to the home page.
    connect(JvLinkLabel1, &QLabel::linkActivated, this, [this] { JvLinkLabel1LinkClick(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
}

void TForm3::fitToTexts()
{
    fitDesignedSize(this, QSize(268, 230));
}

void TForm3::showEvent(QShowEvent* event)
{
    // Fitting before the base handler runs gives the box its final size before it appears.
    fitToTexts();
    QDialog::showEvent(event);
}

void TForm3::JvLinkLabel1LinkClick()
{
    forms.Form1->showPage(QUrl(homePageAddress()));
}

void TForm3::Button1Click()
{
    hide();
}

} // namespace sonbrook
