// The window-free parts of the update check: gzip unpacking, the version file, the
// addresses that may reach a browser, and the bounded download against a loopback server.
#include "gzip_builder.h"
#include "loopback_http_server.h"

#include "shell/core/gzip_member.h"
#include "shell/core/http_download.h"
#include "shell/core/version_file.h"
#include "shell/core/web_address.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

// Readable failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace sonbrook {

// Lets gtest print a verdict by name in failure messages; gtest finds PrintTo overloads in the
// type's own namespace.
void PrintTo(VersionVerdict verdict, std::ostream* out)
{
    *out << (verdict == VersionVerdict::Current ? "Current"
             : verdict == VersionVerdict::Newer ? "Newer"
                                                : "Unreadable");
}

void PrintTo(HttpOutcome outcome, std::ostream* out)
{
    *out << describe(outcome);
}

namespace test {
namespace {

using namespace std::chrono_literals;

// Copies with the explicit length so that NUL bytes inside gzip data and test strings are kept;
// the const char* constructor would stop at the first one.
QByteArray bytes(std::string_view text)
{
    return QByteArray(text.data(), qsizetype(text.size()));
}

// Ends in CRLF, so a split keeps the \r at the end of its address.
const std::string versionText = "Version 1.02:https://www.kestrune.example/download.html\r\n";

TEST(GunzipMember, UnpacksMembersWithEveryOptionalHeaderField)
{
    // Each optional header field is set alone, then all of them together: an extra field holding a
    // NUL byte, a file name, a comment, the boolean flag, and finally a 300-byte extra field with
    // every field set. Each member must unpack to the same text.
    const std::vector<GzipHeader> headers = {
        {},
        {"ab\0cd", "", "", false},
        {"", "version.txt", "", false},
        {"", "", "a comment", false},
        {"", "", "", true},
        {std::string(300, 'x'), "name", "comment", true},
    };
    for (const GzipHeader& header : headers) {
        const std::optional<QByteArray> out = gunzipMember(bytes(gzipMember(versionText, header)), maxVersionFileSize);
        ASSERT_TRUE(out) << "name " << header.name << " comment " << header.comment;
        EXPECT_EQ(*out, bytes(versionText));
    }
    // An empty file is a valid member too.
    EXPECT_EQ(gunzipMember(bytes(gzipMember("")), maxVersionFileSize), QByteArray());
}

TEST(GunzipMember, RefusesBrokenMembers)
{
    // A member with a file name, so its header runs past the fixed 10 bytes and the cut at 14 ends
    // inside the name.
    const std::string good = gzipMember(versionText, {"", "v.txt", "", false});
    const size_t size = good.size();
    struct Case {
        const char* what;
        std::function<std::string(std::string)> damage;
    };
    const std::vector<Case> cases = {
        {"first magic byte",
         [](std::string m) {
             // Gzip's two magic bytes are 31 and 139; each of these two cases moves one of them by
             // one.
             m[0] = 30;
             return m;
         }},
        {"second magic byte",
         [](std::string m) {
             m[1] = char(140);
             return m;
         }},
        {"not deflate",
         [](std::string m) {
             // Byte 2 is the compression method: 8 is deflate, and 7 must be refused.
             m[2] = 7;
             return m;
         }},
        {"flag 32",
         [](std::string m) {
             // Bits 5 and 7 of the flag byte are reserved; a member with either set is refused.
             m[3] = char(m[3] | 0x20);
             return m;
         }},
        {"flag 128",
         [](std::string m) {
             m[3] = char(m[3] | 0x80);
             return m;
         }},
        {"CRC-32",
         [size](std::string m) {
             // The trailer holds the little-endian CRC-32 at size - 8 and the uncompressed length
             // at size - 4. Size - 1 is the length's top byte, so flipping its low bit changes the
             // length by 2^24 = 16777216, which a check of only the low bytes would miss.
             m[size - 8] ^= 1;
             return m;
         }},
        {"length",
         [size](std::string m) {
             m[size - 4] ^= 1;
             return m;
         }},
        {"length off by 2^24",
         [size](std::string m) {
             m[size - 1] ^= 1;
             return m;
         }},
        {"trailer cut short", [size](std::string m) { return m.substr(0, size - 3); }},
        {"no trailer", [size](std::string m) { return m.substr(0, size - 8); }},
        {"deflate data cut short", [size](std::string m) { return m.substr(0, size / 2); }},
        {"header only", [](std::string m) { return m.substr(0, 10); }},
        {"file name without its end", [](std::string m) { return m.substr(0, 14); }},
        {"nothing", [](std::string) { return std::string(); }},
        {"reserved block type",
         [](std::string) {
             std::string m = gzipMember(versionText);
             // In a member without optional fields, the deflate data start at byte 10; 0xff there
             // makes the first block final with block type 3, which deflate reserves.
             m[10] = char(0xff);
             return m;
         }},
        {"extra field longer than the data",
         [](std::string) {
             std::string m = gzipMember(versionText, {"abc", "", "", false});
             // Bytes 10 and 11 are the extra field's little-endian length; 0xffff = 65535 claims
             // far more bytes than the member holds.
             m[10] = char(0xff);
             m[11] = char(0xff);
             return m;
         }},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(gunzipMember(bytes(c.damage(good)), maxVersionFileSize)) << c.what;
}

TEST(GunzipMember, StopsAtTheBound)
{
    // 4 MiB of zeros packed into a few kilobytes.
    const std::string bomb = gzipMember(std::string(4 << 20, '\0'));
    // Under 20000 packed bytes would unpack to 4194304, so only a bound on the output can stop it.
    ASSERT_LT(bomb.size(), 20000u);
    EXPECT_FALSE(gunzipMember(bytes(bomb), maxVersionFileSize));
    const std::string atBound(maxVersionFileSize, 'v');
    // The bound is inclusive: exactly maxVersionFileSize bytes unpack, and one more is refused.
    EXPECT_EQ(gunzipMember(bytes(gzipMember(atBound)), maxVersionFileSize), bytes(atBound));
    EXPECT_FALSE(gunzipMember(bytes(gzipMember(atBound + "v")), maxVersionFileSize));
}

TEST(VersionFileSplit, CutsAtTheFirstColonAndDropsTheLastCharacter)
{
    struct Case {
        const char* text;
        const char* label;
        const char* address;
    };
    // Traced: "a:b:c!" is cut at the first colon into "a" and "b:c!", and dropping the last
    // character leaves "b:c". Without a colon, the label is empty and the address is the whole
    // text less its last character. That character is dropped whatever it is, so a missing newline
    // costs the URL its "x".
    const std::vector<Case> cases = {
        {"Version 1.02:http://a.example/x\n", "Version 1.02", "http://a.example/x"},
        {"Version 1.02:http://a.example/x\r\n", "Version 1.02", "http://a.example/x\r"},
        {"Version 1.03:http://a.example/x", "Version 1.03", "http://a.example/"},
        {"no colon here\n", "", "no colon here"},
        {"a:b:c!", "a", "b:c"},
        {"v:h", "v", ""},
        {"x:", "x", ""},
        {":", "", ""},
        {"x", "", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        const VersionFile file = splitVersionFile(c.text);
        EXPECT_EQ(file.label, QByteArray(c.label)) << c.text;
        EXPECT_EQ(file.address, QByteArray(c.address)) << c.text;
    }
}

TEST(WebAddress, OnlyAbsoluteHttpAndHttpsUrls)
{
    // Scheme case does not matter; ports, IPv6 hosts, user info, query, fragment and an apostrophe
    // are all allowed.
    for (const char* good : {"http://www.kestrune.example/", "https://www.kestrune.example/page.html?v=1&x=%20#top",
                             "HTTPS://WWW.KESTRUNE.EXAMPLE/", "http://127.0.0.1:8080/a", "http://[::1]/",
                             "https://user@host.example/it's"})
        EXPECT_TRUE(isWebAddress(QString::fromLatin1(good))) << good;
    // Refused: other schemes, text before the scheme, no host, relative forms, and spaces, double
    // quotes, angle brackets or control characters including DEL.
    for (const char* bad : {"",
                            "file:///etc/passwd",
                            "javascript:alert(1)",
                            "ftp://host.example/",
                            "-http://host.example/",
                            "--help",
                            "http://host.example/a b",
                            " http://host.example/",
                            "http://host.example/\"x",
                            "http://host.example/\"; rm -rf ~; \"",
                            "http://host.example/a\tb",
                            "http://host.example/a\rb",
                            "http://host.example/<b>",
                            "http://host.example/\x7f",
                            "http://",
                            "http:/path",
                            "//host.example/",
                            "/etc/passwd",
                            "host.example",
                            "<!DOCTYPE html>"})
        EXPECT_FALSE(isWebAddress(QString::fromLatin1(bad))) << bad;
    EXPECT_FALSE(isWebAddress(QStringLiteral("http://h\u00e9.example/")));
}

TEST(VersionFileJudge, ComparesTheLabelAndOffersOnlyWebAddresses)
{
    const QString current = QStringLiteral("Version 1.02");
    struct Case {
        std::string text;
        bool gzipped;
        VersionVerdict verdict;
        const char* address;
    };
    // Any label other than exactly "Version 1.02" counts as Newer, older and lower-case ones
    // included, so the comparison tests equality, not order. The first case shows Current is
    // decided from the label alone: its address still ends in \r and would not pass as a web
    // address, and Current gives no address. With gzipped set, plain text, an empty member and a
    // member unpacking past the bound are all Unreadable.
    const std::vector<Case> cases = {
        {versionText, false, VersionVerdict::Current, ""},
        {"Version 1.03:https://www.kestrune.example/download.html\n", false, VersionVerdict::Newer,
         "https://www.kestrune.example/download.html"},
        {"Version 1.01:http://a.example/\n", false, VersionVerdict::Newer, "http://a.example/"},
        {"version 1.02:http://a.example/\n", false, VersionVerdict::Newer, "http://a.example/"},
        {"Version 1.02", false, VersionVerdict::Unreadable, ""}, // no colon: no address either
        {"", false, VersionVerdict::Unreadable, ""},
        {"<!DOCTYPE html><a href=\"http://a.example/\">", false, VersionVerdict::Unreadable, ""},
        {"Version 1.03:file:///etc/passwd\n", false, VersionVerdict::Unreadable, ""},
        {"Version 1.03:http://a.example/x y\n", false, VersionVerdict::Unreadable, ""},
        {gzipMember(versionText), true, VersionVerdict::Current, ""},
        {gzipMember("Version 1.03:http://a.example/\n"), true, VersionVerdict::Newer, "http://a.example/"},
        {versionText, true, VersionVerdict::Unreadable, ""}, // announced as gzip but plain
        {gzipMember(""), true, VersionVerdict::Unreadable, ""},
        {gzipMember(versionText + std::string(maxVersionFileSize, '\n')), true, VersionVerdict::Unreadable, ""},
    };
    for (const Case& c : cases) {
        const VersionCheck check = judgeVersionFile(bytes(c.text), c.gzipped, current);
        EXPECT_EQ(check.verdict, c.verdict) << c.text.substr(0, 60);
        EXPECT_EQ(check.address, QString::fromLatin1(c.address)) << c.text.substr(0, 60);
    }
}

// Each get builds a fresh HttpDownload against the loopback server with the fixture's limits, so a
// test changes limits before calling it.
class HttpDownloadTest : public testing::Test {
protected:
    HttpResponse get(const std::string& path)
    {
        HttpDownload download(QByteArray::fromStdString(server.url(path)), limits);
        return download.run();
    }

    // Returns a handler that sends the given bytes, then holds the connection open for up to 60 s
    // or until the client closes it, so only the client's time-outs can end the exchange.
    static LoopbackHttpServer::Handler stallAfter(std::string sent)
    {
        return [sent](const LoopbackHttpServer::Request&, LoopbackHttpServer::Connection& connection) {
            connection.send(sent);
            connection.waitUnlessClosed(60s);
        };
    }

    LoopbackHttpServer server;
    HttpLimits limits;
};

TEST_F(HttpDownloadTest, SendsTheUserAgentAndKeepsTheBodyAsSent)
{
    const std::string packed = gzipMember(versionText);
    server.route("/v", LoopbackHttpServer::reply(200, packed, {"Content-Encoding: gzip"}));
    const HttpResponse response = get("/v");
    ASSERT_EQ(response.outcome, HttpOutcome::Received);
    EXPECT_EQ(response.body, bytes(packed));
    EXPECT_EQ(response.contentEncoding, "gzip");
    // The body stays packed for the caller to unpack. The request head must carry this exact
    // User-Agent line, two spaces after the colon included, and no Accept-Encoding header.
    const std::string head = server.requests().at(0).head;
    EXPECT_NE(head.find("\r\nUser-Agent:  Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1;)\r\n"), std::string::npos)
        << head;
    EXPECT_EQ(head.find("Accept-Encoding"), std::string::npos) << head;
}

TEST_F(HttpDownloadTest, FollowsRedirectsWithTheirCookies)
{
    server.route("/start", LoopbackHttpServer::reply(302, "", {"Location: /next", "Set-Cookie: visit=1; Path=/"}));
    server.route("/next", [](const LoopbackHttpServer::Request& request, LoopbackHttpServer::Connection& connection) {
        // The redirect target answers 403 unless the cookie set by /start comes back, so Received
        // proves the cookie was carried.
        const bool cookie = request.head.find("\r\nCookie: visit=1\r\n") != std::string::npos;
        connection.send(LoopbackHttpServer::response(cookie ? 200 : 403, versionText, {"Content-Encoding: GZIP"}));
    });
    const HttpResponse response = get("/start");
    ASSERT_EQ(response.outcome, HttpOutcome::Received);
    EXPECT_EQ(response.body, bytes(versionText));
    // The encoding header is reported as sent, capitals kept, even though the body is plain.
    EXPECT_EQ(response.contentEncoding, "GZIP");
}

TEST_F(HttpDownloadTest, FailsOnErrorStatusesAndBadPlaces)
{
    server.route("/error", LoopbackHttpServer::reply(500, versionText));
    server.route("/file", LoopbackHttpServer::reply(302, "", {"Location: file:///etc/hostname"}));
    server.route("/loop", LoopbackHttpServer::reply(302, "", {"Location: /loop"}));
    EXPECT_EQ(get("/error").outcome, HttpOutcome::ErrorStatus);
    // A path with no route counts as an error status as well.
    EXPECT_EQ(get("/missing").outcome, HttpOutcome::ErrorStatus);
    const HttpResponse file = get("/file");
    // A redirect to a file URL is not followed; it fails the connection and keeps no body, and a
    // redirect to itself also ends as a connection failure.
    EXPECT_EQ(file.outcome, HttpOutcome::ConnectionFailed);
    EXPECT_TRUE(file.body.isEmpty());
    EXPECT_EQ(get("/loop").outcome, HttpOutcome::ConnectionFailed);

    std::string closedPort;
    {
        // The server is destroyed at the end of this block, leaving a URL whose port nothing
        // listens on.
        LoopbackHttpServer gone;
        closedPort = gone.url("/v");
    }
    EXPECT_EQ(HttpDownload(QByteArray::fromStdString(closedPort), limits).run().outcome, HttpOutcome::ConnectionFailed);
}

TEST_F(HttpDownloadTest, GivesUpAServerThatStopsSending)
{
    limits.readTimeout = 300ms;
    // The total bound is far above the 300 ms read bound, so only the read bound can end these.
    limits.totalTimeout = 20s;
    server.route("/silent", stallAfter(""));
    // The headers promise 100 bytes but only 13 arrive; the partial body is dropped.
    server.route("/stall", stallAfter("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nVersion 1.02:"));
    EXPECT_EQ(get("/silent").outcome, HttpOutcome::ReadTimedOut);
    const HttpResponse stalled = get("/stall");
    EXPECT_EQ(stalled.outcome, HttpOutcome::ReadTimedOut);
    EXPECT_TRUE(stalled.body.isEmpty());
}

TEST_F(HttpDownloadTest, GivesUpATricklingServerAfterTheTotalBound)
{
    limits.readTimeout = 500ms;
    limits.totalTimeout = 800ms;
    server.route("/trickle", [](const LoopbackHttpServer::Request&, LoopbackHttpServer::Connection& connection) {
        connection.send("HTTP/1.1 200 OK\r\nContent-Length: 200\r\n\r\n");
        // At one byte every 50 ms, 200 bytes would take 10 s. Each gap is under the 500 ms read
        // bound, so only the 800 ms total bound ends the download. The loop stops once a send
        // fails after the client has gone.
        for (int i = 0; i < 200 && connection.send("v"); ++i)
            connection.waitUnlessClosed(50ms);
    });
    EXPECT_EQ(get("/trickle").outcome, HttpOutcome::TookTooLong);
}

TEST_F(HttpDownloadTest, RefusesBodiesOverTheBound)
{
    // A body of exactly limits.maxBody bytes is accepted; one of over 1 MiB is refused as TooLarge
    // with no body kept.
    const std::string atBound(limits.maxBody, 'v');
    server.route("/bound", LoopbackHttpServer::reply(200, atBound));
    server.route("/huge", LoopbackHttpServer::reply(200, versionText + std::string(1 << 20, '\n')));
    EXPECT_EQ(get("/bound").body, bytes(atBound));
    const HttpResponse huge = get("/huge");
    EXPECT_EQ(huge.outcome, HttpOutcome::TooLarge);
    EXPECT_TRUE(huge.body.isEmpty());
}

TEST_F(HttpDownloadTest, EndsPromptlyWhenCancelled)
{
    // With a 5 s read bound, a cancel that did not work would show up as ReadTimedOut after 5 s
    // instead of Cancelled.
    limits.readTimeout = 5s;
    server.route("/silent", stallAfter(""));
    HttpDownload download(QByteArray::fromStdString(server.url("/silent")), limits);
    // cancel is called from another thread while run blocks in this one; the join follows run so
    // the thread never outlives download.
    std::thread canceller([&] {
        std::this_thread::sleep_for(100ms);
        download.cancel();
    });
    EXPECT_EQ(download.run().outcome, HttpOutcome::Cancelled);
    canceller.join();
}

} // namespace
} // namespace test
} // namespace sonbrook
