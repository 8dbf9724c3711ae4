/*
 * Runs one GET through a libcurl multi handle rather than a blocking call, so run() can check a
 * cancel flag and its own read time-out between waits. The callbacks record into a Transfer on
 * run()'s stack. After the loop, run() picks one outcome from the early stop, the size bound,
 * curl's result and the status, in that order.
 */
#include "shell/core/http_download.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>

namespace sonbrook {

namespace {

using Clock = std::chrono::steady_clock;

const char* const userAgent = " Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1;)";

// What the transfer callbacks share with run().
struct Transfer {
    QByteArray body;
    qsizetype maxBody;
    bool tooLarge = false;
    // Starts when the Transfer is made, so a server that never answers times out after
    // readTimeout.
    Clock::time_point lastReceived = Clock::now();
};

size_t onBody(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    transfer->lastReceived = Clock::now();
    // tooLarge tells run() that the write error curl then reports comes from the bound, not the
    // connection.
    if (transfer->body.size() + qsizetype(bytes) > transfer->maxBody) {
        transfer->tooLarge = true;
        return 0; // ends the transfer with a write error
    }
    transfer->body.append(data, qsizetype(bytes));
    return bytes;
}

size_t onHeader(char*, size_t size, size_t count, void* user)
{
    static_cast<Transfer*>(user)->lastReceived = Clock::now();
    // Any count other than the full size would make curl abort the transfer.
    return size * count;
}

struct EasyHandle {
    CURL* handle = curl_easy_init();
    ~EasyHandle() { curl_easy_cleanup(handle); }
};

} // namespace

const char* describe(HttpOutcome outcome)
{
    switch (outcome) {
    case HttpOutcome::Received:
        return "received";
    case HttpOutcome::Cancelled:
        return "cancelled";
    case HttpOutcome::ConnectionFailed:
        return "connection failed";
    case HttpOutcome::ErrorStatus:
        return "error status";
    case HttpOutcome::ReadTimedOut:
        return "nothing received within the read time-out";
    case HttpOutcome::TookTooLong:
        return "the whole request took too long";
    case HttpOutcome::TooLarge:
        return "body too large";
    }
    return "";
}

HttpDownload::HttpDownload(QByteArray url, HttpLimits limits) : url_(std::move(url)), limits_(limits)
{
    static std::once_flag initialised;
    // curl_global_init is not thread-safe and must come before other curl use, so it runs once for
    // the whole program.
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    multi_ = curl_multi_init();
}

HttpDownload::~HttpDownload()
{
    curl_multi_cleanup(multi_);
}

void HttpDownload::cancel()
{
    cancelled_ = true;
    // The wakeup ends a pending curl_multi_poll at once, so run() sees the flag without waiting
    // out the poll.
    curl_multi_wakeup(multi_);
}

HttpResponse HttpDownload::run()
{
    EasyHandle easy;
    if (!easy.handle || !multi_)
        return {};
    Transfer transfer{{}, limits_.maxBody};
    CURL* h = easy.handle;
    curl_easy_setopt(h, CURLOPT_URL, url_.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 15L);
    curl_easy_setopt(h, CURLOPT_COOKIEFILE, ""); // cookies kept in memory for this request
    curl_easy_setopt(h, CURLOPT_USERAGENT, userAgent);
    // A compressed body stays as sent; contentEncoding tells the caller how to read it.
    curl_easy_setopt(h, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    // Keeps curl from using signals for its time-outs, as run() may be on any thread.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(limits_.totalTimeout.count()));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    curl_multi_add_handle(multi_, h);

    HttpOutcome early = HttpOutcome::Received;
    for (int running = 1;;) {
        curl_multi_perform(multi_, &running);
        if (!running)
            break;
        if (cancelled_) {
            early = HttpOutcome::Cancelled;
            break;
        }
        // Headers and body count as received data; a server that stops sending is given up.
        const auto quiet = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - transfer.lastReceived);
        if (quiet >= limits_.readTimeout) {
            early = HttpOutcome::ReadTimedOut;
            break;
        }
        // The poll waits at most until the read time-out would pass: with readTimeout 15000 ms and
        // 4000 ms quiet, it waits 11000 ms.
        const auto wait = std::max<long long>((limits_.readTimeout - quiet).count(), 1);
        curl_multi_poll(multi_, nullptr, 0, int(wait), nullptr);
    }

    CURLcode result = CURLE_OK;
    int left = 0;
    // The finished transfer's own result arrives as a CURLMSG_DONE message.
    while (CURLMsg* message = curl_multi_info_read(multi_, &left))
        if (message->msg == CURLMSG_DONE)
            result = message->data.result;
    // Removed here, before EasyHandle frees the easy handle at the end of run().
    curl_multi_remove_handle(multi_, h);

    HttpResponse response;
    // Order matters: a body over the bound also ends as a curl write error, so tooLarge is read
    // before result.
    if (early != HttpOutcome::Received)
        response.outcome = early;
    else if (transfer.tooLarge)
        response.outcome = HttpOutcome::TooLarge;
    else if (result == CURLE_OPERATION_TIMEDOUT)
        response.outcome = HttpOutcome::TookTooLong;
    else if (result != CURLE_OK)
        response.outcome = HttpOutcome::ConnectionFailed;
    else {
        long status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        if (status < 200 || status > 299)
            response.outcome = HttpOutcome::ErrorStatus;
        else {
            response.outcome = HttpOutcome::Received;
            response.body = std::move(transfer.body);
            curl_header* encoding = nullptr;
            // Index 0 and request -1 take the first Content-Encoding of the last answer, after any
            // redirects.
            if (curl_easy_header(h, "Content-Encoding", 0, CURLH_HEADER, -1, &encoding) == CURLHE_OK)
                response.contentEncoding = encoding->value;
        }
    }
    return response;
}

} // namespace sonbrook
