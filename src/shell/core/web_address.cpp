/*
 * Builds the maker's page addresses by appending fixed paths to makerSiteAddress, with the help
 * page chosen by language. It also decides which addresses are acceptable to hand to a browser.
 */
#include "shell/core/web_address.h"

#include "shell/core/maker_site.h"

#include <QDir>
#include <QUrl>

namespace sonbrook {

QString homePageAddress()
{
    return makerSiteAddress();
}

namespace {

// The online and installed help share this name, so both point to the same page.
QString helpPageName(Language language)
{
    return language == Language::French ? QStringLiteral("sonbrook_fr_aide.html")
                                        : QStringLiteral("sonbrook_en_help.html");
}

} // namespace

QString helpPageAddress(Language language)
{
    return makerSiteAddress() + helpPageName(language);
}

QString localHelpPage(Language language, const QString& programFolder)
{
    // cleanPath folds the "/..", so a program folder "/opt/sb/bin" gives
    // "/opt/sb/share/sonbrook/help/" plus the page name.
    return QDir::cleanPath(programFolder + QStringLiteral("/../share/sonbrook/help/") + helpPageName(language));
}

QString versionFileAddress()
{
    return makerSiteAddress() + QStringLiteral("version/sonbrook.txt");
}

bool isWebAddress(const QString& address)
{
    // The characters of RFC 3986: unreserved, reserved and "%" of percent-encoding.
    static const QString allowedMarks = QStringLiteral("-._~:/?#[]@!$&'()*+,;=%");
    for (const QChar c : address) {
        // The < 128 test keeps out non-ASCII letters, which isLetterOrNumber alone would accept.
        const bool alphanumeric = c.unicode() < 128 && c.isLetterOrNumber();
        if (!alphanumeric && !allowedMarks.contains(c))
            return false;
    }
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme(); // QUrl gives it in lower case
    // An empty host rejects addresses such as "http:/page".
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
           && !url.host().isEmpty();
}

} // namespace sonbrook
