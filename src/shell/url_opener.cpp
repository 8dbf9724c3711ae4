/*
 * Opens a link through the installed opener when one is set, otherwise through the desktop's
 * default handler; setUrlOpener swaps the opener and returns the previous one.
 */
#include "shell/url_opener.h"

#include <QDesktopServices>

namespace sonbrook {

namespace {

UrlOpener& currentOpener()
{
    static UrlOpener opener;
    return opener;
}

} // namespace

bool openUrl(const QUrl& url)
{
    if (currentOpener())
        return currentOpener()(url);
    return QDesktopServices::openUrl(url);
}

UrlOpener setUrlOpener(UrlOpener opener)
{
    return std::exchange(currentOpener(), std::move(opener));
}

} // namespace sonbrook
