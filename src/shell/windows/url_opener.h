// Every web page the program opens goes through openUrl, so tests can see the pages
// instead of starting a browser.
#pragma once

#include <QUrl>

#include <functional>

namespace sonbrook {

using UrlOpener = std::function<bool(const QUrl&)>;

// Hands url to the desktop's opener (the default browser); true when it was started. An
// opener that starts but then finds nothing to open the page with (xdg-open without a
// browser) calls `failed` later, on the calling thread.
bool openUrl(const QUrl& url, const std::function<void()>& failed = {});

// Replaces the opener (an empty one restores the desktop's); returns the previous one.
UrlOpener setUrlOpener(UrlOpener opener);

} // namespace sonbrook
