// The main window's links to the maker's site: home page, help and the about box.
#include "shell/forms/main_window.h"

#include "shell/controls/message_box.h"
#include "shell/core/web_address.h"
#include "shell/forms/about_box.h"
#include "shell/windows/url_opener.h"
#include "texts/message_texts.h"

#include <QAction>
#include <QFileInfo>
#include <QPointer>
#include <QToolButton>

namespace sonbrook {

namespace {

void tellPageNotOpened(TForm1& window, const QUrl& page)
{
    showMessageBox(&window, messageText(Message::PageNotOpened, window.lang) + page.toString(QUrl::PreferLocalFile),
                   QMessageBox::Warning);
}

} // namespace

// Only http and https addresses reach the desktop's opener, as one URL that no program
// could read as an option or a file.
bool TForm1::BrowseURL(const QString& URL, const std::function<void()>& failed)
{
    if (!isWebAddress(URL))
        return false;
    return openUrl(QUrl(URL, QUrl::StrictMode), failed);
}

// A folder of this computer, as a file address, through the same opener.
bool TForm1::openFolder(const QString& folder)
{
    return openUrl(QUrl::fromLocalFile(folder));
}

bool TForm1::showPage(const QUrl& page)
{
    // The opener may find out only later that nothing could show the page.
    const auto failed = [window = QPointer<TForm1>(this), page] {
        if (window)
            tellPageNotOpened(*window, page);
    };
    const bool opened =
        page.isLocalFile() ? openUrl(page, failed) : BrowseURL(page.toString(QUrl::FullyEncoded), failed);
    if (!opened)
        tellPageNotOpened(*this, page);
    return opened;
}

// The help of the maker's site when the site answers, else the same help installed with the
// program, so that help is at hand without the web.
void TForm1::Aide1Click()
{
    const QString page = helpPageAddress(lang);
    const QString local = localHelpPage(lang, paths.programFolder);
    if (QFileInfo(local).isFile()) {
        const HttpLimits probe{std::chrono::seconds(2), std::chrono::seconds(4), 1}; // the answer's start is enough
        const HttpOutcome outcome = downloadWhileResponsive(page, probe).outcome;
        if (outcome == HttpOutcome::Cancelled)
            return; // the window closed meanwhile
        if (outcome != HttpOutcome::Received && outcome != HttpOutcome::TooLarge) {
            showPage(QUrl::fromLocalFile(local));
            return;
        }
    }
    showPage(QUrl(page));
}

void TForm1::JvSpeedButton4Click()
{
    Aide1Click();
}

void TForm1::Siteweb1Click()
{
    showPage(QUrl(homePageAddress()));
}

void TForm1::JvSpeedButton6Click()
{
    showPage(QUrl(homePageAddress()));
}

void TForm1::VerifierMAJ1Click()
{
    dodownload(versionFileAddress());
}

// Not modal: the about box stays a single window, brought to the front.
void TForm1::Apropos2Click()
{
    forms.Form3->show();
    forms.Form3->raise();
    forms.Form3->activateWindow();
}

void TForm1::connectWebLinks()
{
    connect(Aide1, &QAction::triggered, this, guarded([this] { Aide1Click(); }));
    connect(JvSpeedButton4, &QToolButton::clicked, this, guarded([this] { JvSpeedButton4Click(); }));
    connect(Siteweb1, &QAction::triggered, this, guarded([this] { Siteweb1Click(); }));
    connect(JvSpeedButton6, &QToolButton::clicked, this, guarded([this] { JvSpeedButton6Click(); }));
    connect(VerifierMAJ1, &QAction::triggered, this, guarded([this] { VerifierMAJ1Click(); }));
    connect(Apropos2, &QAction::triggered, this, guarded([this] { Apropos2Click(); }));
}

} // namespace sonbrook
