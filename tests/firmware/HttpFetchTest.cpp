/*
 * Tests httpFetch against a local httplib server whose routes each act out one server behaviour: a
 * complete body, a body sent without Content-Length, an empty body, error statuses, bodies sized
 * by the path, a truncated body, an endless trickle and a redirect. The server is built once in
 * SetUpTestSuite and shared by every HttpFetch test, and address() appends a path to its root, so
 * it only works while the suite runs. Each check compares the returned message with the expected
 * constant and the destination size with the expected body, which is zero on every failure. One
 * plain test drives httpsRedirectTarget directly to show which Location values resolve to an https
 * address and which come back empty.
 */
#include "TestSupport.h"

#include "firmware/HttpFetch.h"
#include "firmware/WebRequest.h"
#include "support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

using namespace PulzConfig;
using PulzConfig::TestSupport::LoopbackServer;

namespace
{
// Equals 4 * 1024 * 1024; the sized routes are asked for exactly this many bytes and for one more,
// to probe both sides of the cap.
constexpr int imageCap = 4194304;
// Largest piece the length-less provider writes per call, so bodies near the cap arrive in many
// chunks rather than one.
constexpr std::size_t providerChunk = 65536;
constexpr const char* binary = "application/octet-stream";
// 60 ticks of 50 ms keep the endless route busy for 3 s, the wait that the 1500 ms limit in the
// refusal test is measured against.
constexpr int trickleTicks = 60;
constexpr int trickleTickMs = 50;

// A body sent without a Content-Length: the server closes the connection after it.
void sendUnannounced (httplib::Response& response, std::size_t size)
{
    // With no length given, httplib ends the body only when sink.done() is called; returning false
    // after a failed write stops the provider when the client has gone.
    response.set_content_provider (binary,
                                   [size] (std::size_t offset, httplib::DataSink& sink)
                                   {
                                       // Each call writes min(65536, size - offset) bytes: size 11
                                       // gives one 11-byte chunk, while size 4194305 gives 64 full
                                       // chunks and then a 1-byte chunk at offset 4194304.
                                       const std::string chunk (std::min (providerChunk, size - offset), 'u');
                                       if (!sink.write (chunk.data(), chunk.size()))
                                           return false;
                                       // done() is called only once the last byte has been
                                       // written, so the client sees the whole body before the
                                       // connection closes.
                                       if (offset + chunk.size() == size)
                                           sink.done();
                                       return true;
                                   });
}

void addRoutes (httplib::Server& server)
{
    // Five bytes, which is why the cap-5 case succeeds and the cap-4 case fails.
    server.Get ("/body", [] (const httplib::Request&, httplib::Response& r)
                { r.set_content ("hello", "text/plain"); });
    server.Get ("/unannounced",
                [] (const httplib::Request&, httplib::Response& r) { sendUnannounced (r, 11); });
    // A 200 response with nothing in it; the table expects it to be reported as unreachable rather
    // than as a zero-byte success.
    server.Get ("/empty",
                [] (const httplib::Request&, httplib::Response& r) { r.set_content ("", "text/plain"); });
    server.Get ("/missing",
                [] (const httplib::Request&, httplib::Response& r)
                {
                    r.status = 404;
                    r.set_content ("not here", "text/plain");
                });
    server.Get ("/failing",
                [] (const httplib::Request&, httplib::Response& r)
                {
                    r.status = 500;
                    r.set_content ("broken", "text/plain");
                });
    // The captured digits set the size; set_content sends a Content-Length, unlike the unannounced
    // route with the same digits.
    server.Get (R"(/sized/(\d+))", [] (const httplib::Request& q, httplib::Response& r)
                { r.set_content (std::string (std::stoul (q.matches[1]), 's'), binary); });
    server.Get (R"(/unannounced/(\d+))", [] (const httplib::Request& q, httplib::Response& r)
                { sendUnannounced (r, std::stoul (q.matches[1])); });
    // Announces a gigabyte, sends a first kilobyte at once and then trickles one byte per tick until the
    // client goes away: a client that reads on instead of refusing takes seconds.
    server.Get ("/endless",
                [] (const httplib::Request&, httplib::Response& r)
                {
                    // Announces 1 << 30 = 1073741824 bytes, far above imageCap, so a client should
                    // refuse on the header alone.
                    r.set_content_provider (std::size_t{1} << 30, binary,
                                            [] (std::size_t, std::size_t, httplib::DataSink& sink)
                                            {
                                                const std::string first (1024, 'e');
                                                if (!sink.write (first.data(), first.size()))
                                                    return false;
                                                for (int tick = 0; tick < trickleTicks; ++tick)
                                                {
                                                    std::this_thread::sleep_for (
                                                        std::chrono::milliseconds (trickleTickMs));
                                                    if (!sink.write ("e", 1))
                                                        return false;
                                                }
                                                // Returning false after the trickle makes httplib
                                                // drop the connection instead of waiting for the
                                                // rest of the announced gigabyte.
                                                return false;
                                            });
                });
    // Announces 1000 bytes, sends 500 and drops the connection.
    server.Get ("/short",
                [] (const httplib::Request&, httplib::Response& r)
                {
                    r.set_content_provider (1000, binary,
                                            [] (std::size_t, std::size_t, httplib::DataSink& sink)
                                            {
                                                const std::string half (500, 'h');
                                                // The write result is ignored because the provider
                                                // quits right after it; the client is left 500 bytes
                                                // short of the announced 1000.
                                                sink.write (half.data(), half.size());
                                                return false;
                                            });
                });
    // Redirects to the address in its query.
    server.Get ("/redirect", [] (const httplib::Request& q, httplib::Response& r)
                { r.set_redirect (q.get_param_value ("to")); });
}

class HttpFetch : public ::testing::Test
{
protected:
    // The server outlives each test, so its requestTargets list keeps growing across tests and the
    // redirect test compares counts before and after each request.
    static void SetUpTestSuite() { server = std::make_unique<LoopbackServer> (addRoutes); }
    static void TearDownTestSuite() { server.reset(); }

    // Paths are written without a leading slash and appended to root() as they stand.
    static juce::URL address (const std::string& path) { return juce::URL (server->root() + path); }

    static std::unique_ptr<LoopbackServer> server;
};

std::unique_ptr<LoopbackServer> HttpFetch::server;

// One row of the fetch table: the path, the cap passed to httpFetch, the expected error text and
// the expected body size.
struct Case
{
    std::string path;
    int cap;
    const char* error;    // nullptr: success
    std::size_t bodySize; // on success
};

TEST_F (HttpFetch, AcceptsOnlyCompleteSuccessfulBodiesWithinTheCap)
{
    const auto exact = std::to_string (imageCap);
    const auto over = std::to_string (imageCap + 1);
    // The cap is an inclusive limit: body 5 passes with cap 5, fails with cap 4, and caps of 0 or
    // -1 refuse even a 5-byte body. The unannounced/6 row with cap 5 shows the cap is also
    // enforced while reading, not only against Content-Length; the short row uses cap 2000 so that
    // its failure comes from truncation, not size.
    const std::vector<Case> cases{
        {"body", 100, nullptr, 5},
        {"body", 5, nullptr, 5},
        {"unannounced", 100, nullptr, 11},
        {"sized/" + exact, imageCap, nullptr, (std::size_t)imageCap},
        {"unannounced/" + exact, imageCap, nullptr, (std::size_t)imageCap},
        {"body", 4, responseTooLargeMessage, 0},
        {"body", 0, responseTooLargeMessage, 0},
        {"body", -1, responseTooLargeMessage, 0},
        {"sized/" + over, imageCap, responseTooLargeMessage, 0},
        {"unannounced/" + over, imageCap, responseTooLargeMessage, 0},
        {"unannounced/6", 5, responseTooLargeMessage, 0},
        {"empty", 100, cannotAccessServerMessage, 0},
        {"missing", 100, cannotAccessServerMessage, 0},
        {"failing", 100, cannotAccessServerMessage, 0},
        {"short", 2000, cannotAccessServerMessage, 0},
        {"nothing/here", 100, cannotAccessServerMessage, 0},
    };
    for (const auto& c : cases)
    {
        // Starting with 9 bytes in the block shows that success replaces the contents and failure
        // leaves the block empty, since every expected size ignores these bytes.
        juce::MemoryBlock destination ("left over", 9);
        const auto error = httpFetch (address (c.path), destination, c.cap);
        EXPECT_EQ (error, juce::String (c.error == nullptr ? "" : c.error)) << c.path << " cap " << c.cap;
        EXPECT_EQ (destination.getSize(), c.bodySize) << c.path << " cap " << c.cap;
    }
}

// The loopback server speaks plain http, so every redirect it gives, a relative one included, must be refused
// without its target being requested.
TEST_F (HttpFetch, FollowsNoRedirectToAnAddressThatIsNotHttps)
{
    const auto file = juce::File::createTempFile ("kestrin-redirect");
    ASSERT_TRUE (file.replaceWithText ("local"));
    // Absolute http, root-relative, relative, scheme-relative, file and ftp targets; resolved
    // against this plain-http origin, none of them is https.
    const std::vector<std::string> targets{
        server->root() + "body",
        "/body",
        "body",
        "//127.0.0.1:" + std::to_string (server->port()) + "/body",
        juce::URL (file).toString (false).toStdString(),
        "ftp://127.0.0.1:" + std::to_string (server->port()) + "/body",
    };
    for (const auto& target : targets)
    {
        const auto requestsBefore = server->requestTargets().size();
        juce::MemoryBlock destination;
        // The target is escaped so that its own slashes, colons and query survive as the single
        // "to" parameter.
        const auto redirect = "redirect?to=" + juce::URL::addEscapeChars (target, true).toStdString();
        EXPECT_EQ (httpFetch (address (redirect), destination, 100), juce::String (cannotAccessServerMessage))
            << target;
        EXPECT_TRUE (destination.isEmpty()) << target;
        // Exactly one new request, the redirect itself, shows the target was refused before being
        // fetched.
        EXPECT_EQ (server->requestTargets().size(), requestsBefore + 1) << target << " was requested";
    }
    file.deleteFile();
}

TEST (RedirectTarget, ResolvesLikeABrowserAndKeepsOnlyHttpsAddresses)
{
    const juce::URL from ("https://fw.test/pulz/list?deviceid=16");
    // Surrounding space and a trailing carriage return are trimmed, and the scheme's case is kept.
    // "c.fw" replaces the last path segment "list", "?deviceid=1" keeps the path and swaps the
    // query, and "//cdn.test" takes https from the origin. Every non-https result is an empty URL,
    // whose string is "".
    const std::vector<std::pair<const char*, const char*>> cases{
        {"https://other.test/a.fw", "https://other.test/a.fw"},
        {"HTTPS://Other.test/a.fw", "HTTPS://Other.test/a.fw"},
        {" https://other.test/a.fw\r", "https://other.test/a.fw"},
        {"/beta/b.fw", "https://fw.test/beta/b.fw"},
        {"c.fw", "https://fw.test/pulz/c.fw"},
        {"?deviceid=1", "https://fw.test/pulz/list?deviceid=1"},
        {"//cdn.test/d.fw", "https://cdn.test/d.fw"},
        {"http://fw.test/pulz/list", ""},
        {"file:///etc/passwd", ""},
        {"ftp://fw.test/a.fw", ""},
        {"javascript:alert(1)", ""},
    };
    for (const auto& [location, expected] : cases)
        EXPECT_EQ (httpsRedirectTarget (from, location).toString (true), juce::String (expected)) << location;

    // A relative target inherits the origin's scheme, so from an http origin it can never become
    // https.
    EXPECT_TRUE (httpsRedirectTarget (juce::URL ("http://127.0.0.1:8/a"), "/b").isEmpty())
        << "a relative redirect from plain http stays plain http";
    // An origin with no path resolves a relative name directly under its root.
    EXPECT_EQ (httpsRedirectTarget (juce::URL ("https://fw.test"), "e.fw").toString (true),
               juce::String ("https://fw.test/e.fw"));
}

TEST_F (HttpFetch, RefusesAnAnnouncedLengthAboveTheCapWithoutReadingTheBody)
{
    // The elapsed time, not only the error, shows that the body was not read on until the trickle
    // ended.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    juce::MemoryBlock destination;
    EXPECT_EQ (httpFetch (address ("endless"), destination, imageCap),
               juce::String (responseTooLargeMessage));
    EXPECT_TRUE (destination.isEmpty());
    // Reading on would wait for the trickle (3 s); refusing at once takes about one request.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 1500.0);
}

TEST_F (HttpFetch, ReportsAServerThatIsNotThere)
{
    std::string root;
    {
        // The server is destroyed at the end of this block, so root still names a port that
        // nothing serves any more.
        LoopbackServer gone ([] (httplib::Server&) {});
        root = gone.root();
    }
    // The single byte shows the block is cleared even when no connection is made at all.
    juce::MemoryBlock destination ("x", 1);
    EXPECT_EQ (httpFetch (juce::URL (root + "body"), destination, 100),
               juce::String (cannotAccessServerMessage));
    EXPECT_TRUE (destination.isEmpty());
}

TEST_F (HttpFetch, ReadsNoLocalFiles)
{
    const auto file = juce::File::createTempFile ("kestrin-fetch");
    ASSERT_TRUE (file.replaceWithText ("local"));
    juce::MemoryBlock destination;
    // juce::URL(file) yields a file URL; the fetch must report it as unreachable and copy nothing
    // from the file.
    EXPECT_EQ (httpFetch (juce::URL (file), destination, 100), juce::String (cannotAccessServerMessage));
    EXPECT_TRUE (destination.isEmpty());
    file.deleteFile();
}

} // namespace
