#include "shell/windows/url_opener.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

namespace sonbrook {

namespace {

UrlOpener& currentOpener()
{
    static UrlOpener opener;
    return opener;
}

// xdg-open reports through its exit status whether anything opened the page, which Qt's
// own opener, starting it detached, never learns. It may wait for the browser it starts:
// its output goes nowhere, so a talkative browser never blocks on a full pipe.
bool openWithXdgOpen(const QString& program, const QUrl& url, const std::function<void()>& failed)
{
    auto* process = new QProcess(QCoreApplication::instance());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process, [process, failed](int code, QProcess::ExitStatus status) {
        if ((status != QProcess::NormalExit || code != 0) && failed && !QCoreApplication::closingDown())
            failed();
        process->deleteLater();
    });
    process->start(program, {url.toString(QUrl::FullyEncoded)});
    if (process->waitForStarted())
        return true;
    delete process;
    return false;
}

} // namespace

bool openUrl(const QUrl& url, const std::function<void()>& failed)
{
    if (currentOpener())
        return currentOpener()(url);
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    return xdgOpen.isEmpty() ? QDesktopServices::openUrl(url) : openWithXdgOpen(xdgOpen, url, failed);
}

UrlOpener setUrlOpener(UrlOpener opener)
{
    return std::exchange(currentOpener(), std::move(opener));
}

} // namespace sonbrook
