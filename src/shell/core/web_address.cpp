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

QString helpPageName(const QString& lang)
{
    if (lang == QLatin1String("fr"))
        return QStringLiteral("sonbrook_fr_aide.html");
    if (lang == QLatin1String("en"))
        return QStringLiteral("sonbrook_en_help.html");
    return {};
}

} // namespace

QString helpPageAddress(const QString& lang)
{
    const QString page = helpPageName(lang);
    return page.isEmpty() ? QString() : makerSiteAddress() + page;
}

QString localHelpPage(const QString& lang, const QString& programFolder)
{
    const QString page = helpPageName(lang);
    return page.isEmpty() ? QString()
                          : QDir::cleanPath(programFolder + QStringLiteral("/../share/sonbrook/help/") + page);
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
        const bool alphanumeric = c.unicode() < 128 && c.isLetterOrNumber();
        if (!alphanumeric && !allowedMarks.contains(c))
            return false;
    }
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme(); // QUrl gives it in lower case
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
           && !url.host().isEmpty();
}

} // namespace sonbrook
