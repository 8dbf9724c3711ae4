// The web links, the about box and the update check of the main window, against a real
// HTTP server on loopback, with message boxes and the browser intercepted.
#include "gzip_builder.h"
#include "loopback_http_server.h"
#include "program_fixture.h"

#include "shell/core/maker_site.h"
#include "shell/windows/url_opener.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>

#include <chrono>

namespace sonbrook::test {
namespace {

using namespace std::chrono_literals;

// Ends in CRLF and names the running version, so it yields the most-recent box.
const std::string versionText = "Version 1.02:https://www.kestrune.example/download.html\r\n";
// A different label, so it yields the new-version box; it ends in a plain newline.
const std::string newerText = "Version 1.03:https://www.kestrune.example/new.html\n";

// The boxes of the update check, as (icon, title, French text, English text, buttons).
struct Box {
    QMessageBox::Icon icon;
    QString title;
    QString fr;
    QString en;
    // Only the new-version box asks Yes or No; every other box has just Ok.
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
};
// The only box with an icon and its own title; the rest are titled with the program's name.
const Box websiteProblem{QMessageBox::Information, "Information", "Problème avec le site web",
                         "Problem with the website"};
const Box cannotCheck{QMessageBox::NoIcon, "Sonbrook", "Problème pour vérifier la version", "Can't check the version"};
const Box mostRecent{QMessageBox::NoIcon, "Sonbrook", "Vous avez la version la plus recente",
                     "You have the most recent version"};
const Box newVersion{QMessageBox::NoIcon, "Sonbrook", "Une nouvelle version existe\nAller sur le site web ?",
                     "There is a new version\nCheck on the website?", QMessageBox::Yes | QMessageBox::No};

class UpdateCheckTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        // Records every box and answers Yes/No boxes with answer, so a test can choose whether a
        // newer version gets opened; other boxes get Ok.
        setMessageBoxHandler([this](const MessageBoxRequest& request) {
            messages.push_back(request);
            return request.buttons.testFlag(QMessageBox::Yes) ? answer : QMessageBox::Ok;
        });
        // Records each address fully encoded and reports success instead of starting a browser;
        // the previous opener is kept for TearDown.
        previousOpener_ = setUrlOpener([this](const QUrl& url) {
            opened.append(url.toString(QUrl::FullyEncoded));
            return true;
        });
        start();
        // Bounds for the checks, set after start, when the main window exists.
        form1().updateCheckLimits.readTimeout = 2s;
        form1().updateCheckLimits.totalTimeout = 10s;
    }

    void TearDown() override
    {
        ProgramTest::TearDown();
        setUrlOpener(previousOpener_);
    }

    void serve(const std::string& path, const std::string& body, std::vector<std::string> headers = {})
    {
        server.route(path, LoopbackHttpServer::reply(200, body, std::move(headers)));
    }

    // Runs the check on a path of the server in one language and returns the boxes shown.
    std::vector<MessageBoxRequest> check(const std::string& path, bool french = true)
    {
        // The language is switched before the box list is cleared, so only boxes from the download
        // are returned.
        french ? form1().lang2fr() : form1().lang2en();
        messages.clear();
        // dodownload returns once the check, with all its boxes, is done.
        form1().dodownload(QString::fromStdString(server.url(path)));
        return messages;
    }

    static void expectBoxes(const std::vector<MessageBoxRequest>& shown, const std::vector<Box>& expected, bool french,
                            const std::string& what)
    {
        ASSERT_EQ(shown.size(), expected.size()) << what;
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(shown[i].text, french ? expected[i].fr : expected[i].en) << what;
            EXPECT_EQ(shown[i].icon, expected[i].icon) << what;
            EXPECT_EQ(shown[i].title, expected[i].title) << what;
            EXPECT_EQ(shown[i].buttons, expected[i].buttons) << what;
        }
    }

    // Checks in both languages, expecting the same boxes.
    void expectCheck(const std::string& path, const std::vector<Box>& expected)
    {
        // Each check runs in French, then in English; with Yes answered, a newer version opens its
        // address once per language.
        for (const bool french : {true, false})
            expectBoxes(check(path, french), expected, french, path + (french ? " (fr)" : " (en)"));
    }

    LoopbackHttpServer server;
    QMessageBox::StandardButton answer = QMessageBox::Yes;
    QStringList opened;

private:
    UrlOpener previousOpener_;
};

TEST_F(UpdateCheckTest, TellsWhetherTheVersionFileNamesThisVersion)
{
    serve("/current", versionText);
    serve("/newer", newerText);
    serve("/older", "Version 1.01:http://www.kestrune.example/old.html\n");
    serve("/lower", "version 1.02:http://www.kestrune.example/lower.html\n");
    serve("/crlf", "Version 1.03:http://www.kestrune.example/crlf.html\r\n");
    serve("/empty", "");

    // Older and lower-case labels are also new: any label but the exact current one is.
    expectCheck("/current", {mostRecent});
    expectCheck("/empty", {cannotCheck});
    expectCheck("/newer", {newVersion});
    expectCheck("/older", {newVersion});
    expectCheck("/lower", {newVersion});
    expectCheck("/crlf", {newVersion});
    // Yes opens the address without the file's last character; No opens nothing.
    EXPECT_EQ(opened, QStringList({"https://www.kestrune.example/new.html", "https://www.kestrune.example/new.html",
                                   "http://www.kestrune.example/old.html", "http://www.kestrune.example/old.html",
                                   "http://www.kestrune.example/lower.html", "http://www.kestrune.example/lower.html",
                                   "http://www.kestrune.example/crlf.html", "http://www.kestrune.example/crlf.html"}));
    // From here on No is answered, so the box still shows but nothing opens.
    opened.clear();
    answer = QMessageBox::No;
    expectCheck("/newer", {newVersion});
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(UpdateCheckTest, OffersOnlyWebAddressesToTheBrowser)
{
    // Each file lacks a usable address: no colon, HTML, a space, quotes, a leading dash, an
    // option, a file or javascript scheme, or an escape sequence. Each must end in the
    // cannot-check box, and nothing may reach the opener.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"/no-colon", "Version 1.03 http://www.kestrune.example/\n"},
        {"/html", "<!DOCTYPE html>\n<html><body><a href=\"http://www.kestrune.example/\">x</a></body></html>\n"},
        {"/space", "Version 1.03:http://www.kestrune.example/new version.html\n"},
        {"/quotes", "Version 1.03:http://www.kestrune.example/\" --new-window \"x\n"},
        {"/quote", "Version 1.03:http://www.kestrune.example/\"onclick=\"x\n"},
        {"/dash", "Version 1.03:-http://www.kestrune.example/\n"},
        {"/option", "Version 1.03:--help\n"},
        {"/file", "Version 1.03:file:///etc/passwd\n"},
        {"/javascript", "Version 1.03:javascript:alert(1)\n"},
        {"/control", "Version 1.03:http://www.kestrune.example/\x1b[2Jx\n"},
    };
    for (const auto& [path, body] : files) {
        serve(path, body);
        expectCheck(path, {cannotCheck});
    }
    EXPECT_TRUE(opened.isEmpty()) << opened.join(", ").toStdString();
}

TEST_F(UpdateCheckTest, UnpacksOnlyWhatCameGzipEncoded)
{
    // Only the exact lower-case "gzip" is unpacked, and gzipstate records which way the last
    // success went.
    serve("/gzip", gzipMember(versionText, {"", "sonbrook.txt", "", true}), {"Content-Encoding: gzip"});
    // The same word in capitals is not gzip: the body is taken as it is.
    serve("/GZIP", versionText, {"Content-Encoding: GZIP"});
    expectCheck("/gzip", {mostRecent});
    EXPECT_TRUE(form1().gzipstate);
    expectCheck("/GZIP", {mostRecent});
    EXPECT_FALSE(form1().gzipstate);

    const std::string good = gzipMember(newerText);
    std::string crc = good, length = good, flags = good;
    // The trailer's CRC and length bytes are flipped, the flag byte is replaced by reserved bit 5
    // alone, and one copy is cut short.
    crc[good.size() - 8] ^= 1;
    length[good.size() - 4] ^= 1;
    flags[3] = char(0x20);
    const std::vector<std::pair<std::string, std::string>> broken = {
        {"/crc", crc},
        {"/length", length},
        {"/flags", flags},
        {"/truncated", good.substr(0, good.size() - 5)},
        {"/plain", newerText},
        // 4 MiB of line breaks after a current version: unpacking stops at the bound.
        {"/bomb", gzipMember(versionText + std::string(4 << 20, '\n'))},
    };
    for (const auto& [path, body] : broken) {
        serve(path, body, {"Content-Encoding: gzip"});
        expectCheck(path, {cannotCheck});
    }
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(UpdateCheckTest, FollowsRedirects)
{
    server.route("/moved", LoopbackHttpServer::reply(302, "", {"Location: /current", "Set-Cookie: s=1"}));
    serve("/current", versionText);
    expectCheck("/moved", {mostRecent});
}

TEST_F(UpdateCheckTest, ReportsAFailedDownloadTwice)
{
    form1().updateCheckLimits.readTimeout = 300ms;
    server.route("/error", LoopbackHttpServer::reply(500, versionText));
    server.route("/stall", [](const LoopbackHttpServer::Request&, LoopbackHttpServer::Connection& connection) {
        connection.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nVersion 1.02:");
        connection.waitUnlessClosed(60s);
    });
    serve("/huge", versionText + std::string(1 << 20, '\n'));
    server.route("/to-file", LoopbackHttpServer::reply(302, "", {"Location: file:///etc/hostname"}));

    // A failure leaves the gzip state as the last success set it.
    serve("/gzip", gzipMember(versionText), {"Content-Encoding: gzip"});
    // A gzipped success first sets gzipstate, so the failures below can be shown to keep it.
    check("/gzip");
    ASSERT_TRUE(form1().gzipstate);
    for (const char* path : {"/error", "/missing", "/stall", "/huge", "/to-file"})
        expectCheck(path, {websiteProblem, cannotCheck});
    EXPECT_TRUE(form1().gzipstate);
}

TEST_F(UpdateCheckTest, KeepsTheWindowAliveAndEndsWhenItCloses)
{
    form1().updateCheckLimits.readTimeout = 10s;
    server.route("/silent", [](const LoopbackHttpServer::Request&, LoopbackHttpServer::Connection& connection) {
        connection.waitUnlessClosed(60s);
    });
    bool ranDuringCheck = false;
    bool checkEnabledDuringCheck = true;
    // The check must keep the event loop running: this timer fires 200 ms into it, sees the menu
    // item disabled, and closes the window.
    QTimer::singleShot(200ms, &form1(), [&] {
        ranDuringCheck = true;
        checkEnabledDuringCheck = form1().VerifierMAJ1->isEnabled();
        form1().close();
    });
    // Closing ends the check at once, long before its read time-out would.
    const auto start = std::chrono::steady_clock::now();
    // A check ended by closing shows no box at all and re-enables the menu item.
    EXPECT_TRUE(check("/silent").empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_TRUE(ranDuringCheck);
    EXPECT_FALSE(checkEnabledDuringCheck);
    EXPECT_TRUE(form1().VerifierMAJ1->isEnabled());
}

TEST_F(UpdateCheckTest, LinksOpenTheSiteAndTheHelpOfTheLanguage)
{
    const QString site = makerSiteAddress();
    // The first trigger opens the French help, French being the language the program starts in
    // here. Aide1 and JvSpeedButton4 both follow the current language, while Siteweb1,
    // JvSpeedButton6 and the about box's link, whose text is ignored, all open the site.
    form1().Aide1->trigger();
    form1().lang2en();
    form1().JvSpeedButton4->click();
    form1().Aide1->trigger();
    form1().lang2fr();
    form1().JvSpeedButton4->click();
    form1().Siteweb1->trigger();
    form1().JvSpeedButton6->click();
    emit form3().JvLinkLabel1->linkActivated(QStringLiteral("ignored"));
    EXPECT_EQ(opened, QStringList({site + "sonbrook_fr_aide.html", site + "sonbrook_en_help.html",
                                   site + "sonbrook_en_help.html", site + "sonbrook_fr_aide.html", site, site, site}));
}

// Installed as a package installs it: bin/ and share/sonbrook/help/ side by side. The maker's
// site cannot be reached from the tests (".example" names no host).
TEST_F(UpdateCheckTest, WithoutTheWebHelpOpensTheInstalledPageAndALinkThatCannotOpenSaysSo)
{
    const QString help = folder.path() + "/share/sonbrook/help/";
    ASSERT_TRUE(QDir().mkpath(help));
    ASSERT_TRUE(QDir().mkpath(folder.path() + "/bin"));
    for (const char* page : {"sonbrook_fr_aide.html", "sonbrook_en_help.html"})
        writeLines(help + page, {"<html></html>"});
    program.reset();
    // The program is rebuilt with bin under the temporary folder as its own folder, so the help
    // pages are found beside it in share/sonbrook/help.
    program = std::make_unique<Program>(ProgramPaths{folder.path() + "/bin", settingsFolder()});
    ASSERT_TRUE(program->start());
    form1().Aide1->trigger();
    form1().lang2en();
    form1().JvSpeedButton4->click();
    // Help opens the installed page of the current language as a file URL and shows no box.
    EXPECT_EQ(opened, QStringList({QUrl::fromLocalFile(help + "sonbrook_fr_aide.html").toString(),
                                   QUrl::fromLocalFile(help + "sonbrook_en_help.html").toString()}));
    EXPECT_TRUE(messages.empty());

    setUrlOpener([](const QUrl&) { return false; }); // no browser
    form1().Siteweb1->trigger();
    form1().lang2fr();
    form1().JvSpeedButton6->click();
    emit form3().JvLinkLabel1->linkActivated(QStringLiteral("ignored"));
    form1().Aide1->trigger();
    // Four links with no browser give four boxes, each naming what could not open: the site in
    // English, the site twice in French after the switch, then the local help page's path in
    // French.
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0].text,
              "This page could not be opened: no web browser could be started.\n" + makerSiteAddress());
    EXPECT_EQ(messages[1].text,
              "Impossible d'ouvrir cette page : aucun navigateur web n'a pu être lancé.\n" + makerSiteAddress());
    EXPECT_EQ(messages[2].text, messages[1].text);
    EXPECT_TRUE(messages[3].text.endsWith("\n" + help + "sonbrook_fr_aide.html")) << messages[3].text.toStdString();
}

// xdg-open starts even where nothing can show a page, and says so only by its exit status
// (3: no method to open it): the link then says so as well, once the opener has ended.
TEST_F(UpdateCheckTest, ALinkThatTheDesktopsOpenerCannotShowSaysSo)
{
    const QString bin = folder.path() + "/opener";
    ASSERT_TRUE(QDir().mkpath(bin));
    const QByteArray path = qgetenv("PATH");
    // The scope guard restores PATH even when an assertion ends the test early.
    const auto cleanup = qScopeGuard([&] { qputenv("PATH", path); });
    // The fake opener's folder goes first on PATH, so the desktop opener that gets found is the
    // script below.
    qputenv("PATH", (bin + ":").toLocal8Bit() + path);
    setUrlOpener({}); // the desktop's
    for (const int status : {3, 0}) {
        SCOPED_TRACE(status);
        QFile script(bin + "/xdg-open");
        ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The script writes its argument to a file, proving it ran, and exits with the status
        // under test.
        script.write(QString("#!/bin/sh\necho \"$1\" >%1/opened\nexit %2\n").arg(bin).arg(status).toLocal8Bit());
        script.close();
        // Owner execute permission is needed for the script to run.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::remove(bin + "/opened");
        messages.clear();
        form1().Siteweb1->trigger();
        // The opener's process goes once its end has been handled.
        QTRY_VERIFY_WITH_TIMEOUT(QCoreApplication::instance()->findChildren<QProcess*>().isEmpty(), 10000);
        EXPECT_TRUE(QFile::exists(bin + "/opened"));
        // Exit status 3 gives exactly one box, ending with the site address; status 0 gives none.
        ASSERT_EQ(messages.size(), status ? 1u : 0u);
        if (status) {
            EXPECT_TRUE(messages[0].text.endsWith("\n" + makerSiteAddress())) << messages[0].text.toStdString();
        }
    }
}

TEST_F(UpdateCheckTest, BrowseUrlOpensOnlyWebAddresses)
{
    // BrowseURL passes only web addresses to the opener and returns false for the rest.
    EXPECT_TRUE(form1().BrowseURL("https://www.kestrune.example/a?b=c"));
    for (const char* bad : {"file:///etc/passwd", "-https://www.kestrune.example/", "https://www.kestrune.example/a b",
                            "https://www.kestrune.example/\"x\"", "javascript:alert(1)"})
        EXPECT_FALSE(form1().BrowseURL(QString::fromLatin1(bad))) << bad;
    EXPECT_EQ(opened, QStringList({"https://www.kestrune.example/a?b=c"}));
}

TEST_F(UpdateCheckTest, AboutBoxIsOneWindowThatCloseHides)
{
    form1().show();
    form1().Apropos2->trigger();
    // A second trigger must not create a second about window; the loop counts visible TForm3
    // top-level windows.
    form1().Apropos2->trigger();
    EXPECT_TRUE(form3().isVisible());
    int aboutBoxes = 0;
    for (QWidget* window : QApplication::topLevelWidgets())
        aboutBoxes += window->isVisible() && qobject_cast<TForm3*>(window) ? 1 : 0;
    EXPECT_EQ(aboutBoxes, 1);
    EXPECT_EQ(form3().Label2->text(), "Version 1.02");
    // Button1 hides the about box and leaves the main window shown.
    form3().Button1->click();
    EXPECT_FALSE(form3().isVisible());
    EXPECT_TRUE(form1().isVisible());
}

} // namespace
} // namespace sonbrook::test
