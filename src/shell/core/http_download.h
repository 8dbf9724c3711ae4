// One HTTP GET of a small file, bounded in time and size, on libcurl.
// Redirects are followed (http and https only), cookies are kept for the request, and the
// body arrives as sent: no automatic decompression.
#pragma once

#include "shell/core/version_file.h"

#include <QByteArray>

#include <atomic>
#include <chrono>

typedef void CURLM;

namespace sonbrook {

struct HttpLimits {
    // Nothing received for this long gives the request up.
    std::chrono::milliseconds readTimeout{15000};
    // The whole request, however slowly the server keeps sending.
    std::chrono::milliseconds totalTimeout{30000};
    qsizetype maxBody = maxVersionFileSize;
};

enum class HttpOutcome {
    Received, // a success status and the whole body
    Cancelled,
    ConnectionFailed, // no connection, a bad redirect or a broken transfer
    ErrorStatus,      // the final answer's status is not 2xx
    ReadTimedOut,
    TookTooLong, // the total bound passed
    TooLarge,
};

struct HttpResponse {
    HttpOutcome outcome = HttpOutcome::ConnectionFailed;
    QByteArray body;            // empty unless received
    QByteArray contentEncoding; // of the final answer, as sent
};

const char* describe(HttpOutcome outcome);

class HttpDownload {
public:
    HttpDownload(QByteArray url, HttpLimits limits);
    ~HttpDownload();
    HttpDownload(const HttpDownload&) = delete;
    HttpDownload& operator=(const HttpDownload&) = delete;

    // Runs the request to its end; call it once, on any one thread.
    HttpResponse run();
    // Any thread: makes run() return Cancelled promptly.
    void cancel();

private:
    const QByteArray url_;
    const HttpLimits limits_;
    CURLM* multi_;
    std::atomic<bool> cancelled_{false};
};

} // namespace sonbrook
