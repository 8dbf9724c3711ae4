// The main window's update check: downloads the version file of the maker's site and
// tells whether a newer version exists.
#include "shell/forms/main_window.h"

#include "shell/controls/message_box.h"
#include "shell/core/version_file.h"
#include "shell/forms/about_box.h"
#include "texts/message_texts.h"

#include <QAction>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QScopeGuard>

#include <thread>

namespace sonbrook {

namespace {

// Title of the version-check message boxes.
const QString applicationTitle = QStringLiteral("Sonbrook");

// Calls onClose when the watched window is closed.
class CloseWatcher : public QObject {
public:
    // The filter is installed on construction and removed on destruction, so the watcher only
    // reacts to closes during the scope that owns it.
    CloseWatcher(QWidget* window, std::function<void()> onClose) : window_(window), onClose_(std::move(onClose))
    {
        window_->installEventFilter(this);
    }
    ~CloseWatcher() override { window_->removeEventFilter(this); }

    bool closed = false;

protected:
    // Returning false lets the Close event go on to the window. The `closed` flag stays set, so
    // the caller can tell a close apart from a download that ended on its own.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Close) {
            closed = true;
            onClose_();
        }
        return false;
    }

private:
    QWidget* window_;
    std::function<void()> onClose_;
};

} // namespace

// The request runs on a worker thread while this thread goes on handling the window's
// events; closing the window ends it at once.
HttpResponse TForm1::downloadWhileResponsive(const QString& URL, const HttpLimits& limits)
{
    HttpDownload download(URL.toUtf8(), limits);
    HttpResponse response;
    QEventLoop loop;
    bool finished = false;
    // Declared after the loop, so the watcher is destroyed first and its callback never outlives
    // the loop it quits.
    CloseWatcher watcher(this, [&loop] { loop.quit(); });
    std::thread worker([&] {
        response = download.run();
        // The worker never touches the loop directly: the queued call runs on the thread that runs
        // exec(), where it sets `finished` and ends the loop. A call posted before exec() starts
        // waits in the queue until exec() runs it.
        QMetaObject::invokeMethod(
            &loop,
            [&] {
                finished = true;
                loop.quit();
            },
            Qt::QueuedConnection);
    });
    loop.exec();
    // The loop ended because the window closed, so the running request is cancelled and the join
    // below does not wait for it to finish.
    if (!finished)
        download.cancel();
    // The worker's lambda refers to response, download, loop and finished on this stack, so it
    // must be joined before any of them goes away.
    worker.join();
    // A download that finished while the window was also closing still reports Cancelled.
    if (!finished || watcher.closed)
        return {HttpOutcome::Cancelled, {}, {}};
    return response;
}

HttpOutcome TForm1::DownloadHTTPstream(const QString& URL, QByteArray& Stream)
{
    const QString problem = messageText(Message::WebsiteProblem, lang);
    HttpResponse response = downloadWhileResponsive(URL, updateCheckLimits);
    switch (response.outcome) {
    case HttpOutcome::Received:
        Stream = std::move(response.body);
        // Kept in the window, where dodownload reads it right after this call to decide whether
        // the body has to be unpacked.
        gzipstate = response.contentEncoding == "gzip";
        break;
    // No message, since the window is closing.
    case HttpOutcome::Cancelled:
        break;
    default:
        qWarning("Sonbrook: update check: %s", describe(response.outcome));
        showMessageBox(this, problem, QMessageBox::Information, QStringLiteral("Information"));
        break;
    }
    return response.outcome;
}

void TForm1::dodownload(const QString& URL)
{
    const QString failure = messageText(Message::CannotCheckVersion, lang);
    const QString current = messageText(Message::CurrentVersion, lang);
    const QString newer = messageText(Message::NewerVersion, lang);

    // One check at a time: the window stays usable while it runs.
    VerifierMAJ1->setEnabled(false);
    // Runs on every way out, including the early return on Cancelled, so the menu action is never
    // left disabled.
    const auto enable = qScopeGuard([this] { VerifierMAJ1->setEnabled(true); });

    QByteArray stream;
    if (DownloadHTTPstream(URL, stream) == HttpOutcome::Cancelled)
        return;
    // The running version is read from the about box's label text, which is compared against the
    // downloaded file.
    const VersionCheck check = judgeVersionFile(stream, gzipstate, forms.Form3->Label2->text());
    switch (check.verdict) {
    case VersionVerdict::Unreadable:
        showMessageBox(this, failure, QMessageBox::NoIcon, applicationTitle);
        break;
    case VersionVerdict::Current:
        showMessageBox(this, current, QMessageBox::NoIcon, applicationTitle);
        break;
    case VersionVerdict::Newer:
        // Only a Yes answer opens the address from the version file.
        if (showMessageBox(this, newer, QMessageBox::NoIcon, applicationTitle, QMessageBox::Yes | QMessageBox::No)
            == QMessageBox::Yes)
            showPage(QUrl(check.address, QUrl::StrictMode));
        break;
    }
}

} // namespace sonbrook
