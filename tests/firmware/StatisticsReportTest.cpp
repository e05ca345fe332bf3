/*
 * Tests StatisticsReport, which turns a device type, the firmware code before an update and the
 * target version text into ordered form fields, and POSTs them to stats.php under the firmware
 * root. Field tests call formFields with a fixed StatisticsEnvironment and client pair. Sending
 * tests run a LoopbackServer, set ServerRoots and StatisticsSettings in SetUp and clear both in
 * TearDown, then read back under a mutex what the route recorded. The hostile-server tests shorten
 * shortRequestDeadlineMs and check that a flooded or dripped reply is cut off in bounded time.
 */
#include "TestSupport.h"

#include "core/DeviceType.h"
#include "firmware/ServerRoots.h"
#include "firmware/StatisticsReport.h"
#include "support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace PulzConfig;
using PulzConfig::TestSupport::LoopbackServer;

namespace
{
// Firmware codes whose version texts the tests expect; for example firmware6_5Alpha is reported as
// "6.5-alpha" and firmware2_10 as "2.10".
constexpr std::uint16_t firmware6_5 = 0x0305;
constexpr std::uint16_t firmware6_6Beta = 0x4306;
constexpr std::uint16_t firmware6_5Alpha = 0x8305;
constexpr std::uint16_t firmware2_10 = 0x010A;

// Arguments in order: OS version, region, language, display language, app name and app version, as
// the expected fields below show.
const StatisticsEnvironment windows11{"Windows 11", "DE", "de", "de-DE", "Kestrin Config Tool", "1.0"};
// Client name and key; they become the name and value of the first form field.
const StatisticsSettings testPair{"TestClientName", "TestClientKey"};

// Returns the first field with that name. A missing field records a test failure and returns an
// empty text, so the remaining checks still run.
juce::String valueOf (const StatisticsReport::FormFields& fields, const juce::String& name)
{
    for (const auto& field : fields)
        if (field.first == name)
            return field.second;
    ADD_FAILURE() << "no field " << name;
    return {};
}

// Accepts only ASCII letters and digits.
bool isLettersAndDigits (const juce::String& text)
{
    return text.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
}

TEST (StatisticsFormFields, APulzIIUpdatedFrom6_5To6_6BetaGivesTheTwelveFieldsInOrder)
{
    const StatisticsReport report (DeviceType::pulz2, firmware6_5, "6.6-beta");
    // os_type "Windows" appears even though the environment supplies only "Windows 11"; the
    // from-version comes from the code, while the to-version is passed through as given.
    const StatisticsReport::FormFields expected{
        {"TestClientName", "TestClientKey"},
        {"device_id", "16"},
        {"device_name", "Pulz II"},
        {"fw_version_from", "6.5"},
        {"fw_version_to", "6.6-beta"},
        {"os_type", "Windows"},
        {"os_version", "Windows 11"},
        {"app_name", "Kestrin Config Tool"},
        {"app_version", "1.0"},
        {"user_region", "DE"},
        {"user_language", "de"},
        {"display_language", "de-DE"},
    };
    EXPECT_EQ (report.formFields (windows11, testPair), expected);
}

TEST (StatisticsFormFields, NameTheDeviceAndBothFirmwareVersions)
{
    struct Case
    {
        std::uint16_t deviceType;
        std::uint16_t fromCode;
        const char* toVersion;
        const char* deviceId;
        const char* deviceName;
        const char* fromText;
    };
    // Device types without a name (none, 7 and 0xFFFF) give id 0 and the name Invalid.
    // invalidFirmwareCode reads as "Invalid firmware".
    const Case cases[]{
        {DeviceType::pulz2, firmware6_5Alpha, "6.5", "16", "Pulz II", "6.5-alpha"},
        {DeviceType::quartavel, firmware2_10, "2.11-beta", "1", "Quartavel", "2.10"},
        {DeviceType::pulz2, invalidFirmwareCode, "6.6", "16", "Pulz II", "Invalid firmware"},
        {DeviceType::none, invalidFirmwareCode, "6.6", "0", "Invalid", "Invalid firmware"},
        {7, firmware6_5, "6.6", "0", "Invalid", "6.5"},
        {0xFFFF, firmware6_6Beta, "6.7", "0", "Invalid", "6.6-beta"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.deviceType);
        const auto fields =
            StatisticsReport (c.deviceType, c.fromCode, c.toVersion).formFields (windows11, testPair);
        EXPECT_EQ (valueOf (fields, "device_id"), c.deviceId);
        EXPECT_EQ (valueOf (fields, "device_name"), c.deviceName);
        EXPECT_EQ (valueOf (fields, "fw_version_from"), c.fromText);
        EXPECT_EQ (valueOf (fields, "fw_version_to"), c.toVersion);
    }
}

TEST (StatisticsFormFields, FailedRegionAndLanguageQueriesFallBackToUsAndEnglish)
{
    struct Case
    {
        StatisticsEnvironment environment;
        const char* region;
        const char* language;
        const char* displayLanguage;
    };
    // Each field falls back on its own: an empty region gives US, an empty language gives en, and
    // an empty display language gives en, not the user's language. In the third case language de
    // is kept while display_language becomes en.
    const Case cases[]{
        {{"Windows 10", "", "", "", "Kestrin Config Tool", "1.0"}, "US", "en", "en"},
        {{"Windows 10", "", "fr", "fr-FR", "Kestrin Config Tool", "1.0"}, "US", "fr", "fr-FR"},
        {{"Windows 10", "CH", "de", "", "Kestrin Config Tool", "1.0"}, "CH", "de", "en"},
        {{"Windows 10", "JP", "", "ja-JP", "Kestrin Config Tool", "1.0"}, "JP", "en", "ja-JP"},
    };
    for (const auto& c : cases)
    {
        const auto fields =
            StatisticsReport (DeviceType::pulz2, firmware6_5, "6.6").formFields (c.environment, testPair);
        SCOPED_TRACE (c.environment.userRegion + "/" + c.environment.userLanguage);
        EXPECT_EQ (valueOf (fields, "user_region"), c.region);
        EXPECT_EQ (valueOf (fields, "user_language"), c.language);
        EXPECT_EQ (valueOf (fields, "display_language"), c.displayLanguage);
        EXPECT_EQ (valueOf (fields, "os_version"), "Windows 10");
    }
}

TEST (StatisticsEnvironment, QueriedOffTheMessageThreadWithoutAnApplicationObject)
{
    StatisticsEnvironment environment;
    // Runs on a plain thread to show query needs no message thread. With no application object,
    // the app name and version come back empty.
    std::thread ([&environment] { environment = StatisticsEnvironment::query(); }).join();

    EXPECT_EQ (environment.operatingSystem, juce::SystemStats::getOperatingSystemName());
    EXPECT_EQ (environment.appName, "");
    EXPECT_EQ (environment.appVersion, "");
}

// What the loopback server saw of the report.
struct ReceivedReport
{
    // Guards the three strings, which the route writes on the server's thread while the test reads
    // them on its own.
    std::mutex lock;
    std::string method;
    std::string contentType;
    std::string body;
};

class StatisticsReportSending : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ServerRoots::use ({server.root() + "pulz/", server.root() + "downloads/"});
        StatisticsSettings::use (testPair);
    }

    void TearDown() override
    {
        ServerRoots::use ({});
        StatisticsSettings::use ({});
    }

    ReceivedReport received;
    // Declared after received, so the server is destroyed first and its handler cannot write into
    // a destroyed ReceivedReport.
    LoopbackServer server{[this] (httplib::Server& s)
                          {
                              s.Post ("/pulz/stats.php",
                                      [this] (const httplib::Request& q, httplib::Response& r)
                                      {
                                          const std::lock_guard<std::mutex> guard (received.lock);
                                          received.method = q.method;
                                          received.contentType = q.get_header_value ("Content-Type");
                                          received.body = q.body;
                                          r.set_content ("thanks", "text/plain");
                                      });
                          }};
};

TEST_F (StatisticsReportSending, PostsTheFieldsUrlEncodedInOrderToStatsPhpUnderTheFirmwareRoot)
{
    StatisticsReport (DeviceType::pulz2, firmware6_5, "6.6-beta").send (windows11);

    // Checked straight after send, which shows send completes the request before it returns.
    EXPECT_EQ (server.requestTargets(), std::vector<std::string>{"/pulz/stats.php"});
    const std::lock_guard<std::mutex> guard (received.lock);
    EXPECT_EQ (received.method, "POST");
    EXPECT_EQ (received.contentType, "application/x-www-form-urlencoded");
    // Fields keep formFields order, and spaces are encoded as %20.
    EXPECT_EQ (received.body, "TestClientName=TestClientKey&device_id=16&device_name=Pulz%20II"
                              "&fw_version_from=6.5&fw_version_to=6.6-beta&os_type=Windows"
                              "&os_version=Windows%2011&app_name=Kestrin%20Config%20Tool&app_version=1.0"
                              "&user_region=DE&user_language=de&display_language=de-DE");
}

// The program never replaces the pair: the report it sends starts with the fixed name and value the server
// expects, two distinct texts of 28 letters and digits.
TEST_F (StatisticsReportSending, TheProgramsOwnPairGoesFirstAsTwoTextsOf28LettersAndDigits)
{
    // With the settings cleared, send falls back on the program's own pair.
    StatisticsSettings::use ({});
    StatisticsReport (DeviceType::pulz2, firmware6_5, "6.6-beta").send (windows11);

    const std::lock_guard<std::mutex> guard (received.lock);
    const juce::String body (received.body);
    // The first field is split at the first "&" and then at the first "=" into name and value.
    const auto pair = body.upToFirstOccurrenceOf ("&", false, false);
    const auto name = pair.upToFirstOccurrenceOf ("=", false, false);
    const auto value = pair.fromFirstOccurrenceOf ("=", false, false);
    for (const auto& text : {name, value})
    {
        EXPECT_EQ (text.length(), 28) << text;
        EXPECT_TRUE (isLettersAndDigits (text)) << text;
    }
    EXPECT_NE (name, value);
    // The rest of the body is unchanged and still starts with the device fields.
    EXPECT_TRUE (body.fromFirstOccurrenceOf ("&", false, false).startsWith ("device_id=16&")) << body;
}

// A server that floods the reply or drips it: the report reads no more than a few KiB of it and ends by its
// deadline, so the restart wait that follows it is held up for seconds at most.
class StatisticsReportHostileServer : public ::testing::Test
{
protected:
    static constexpr int testDeadlineMs = 500;
    // A cancelled request returns within about a second more.
    static constexpr double deadlineSlackMs = 2500;
    // What the kernel's socket buffers can take in before the closed connection stops the flood.
    static constexpr std::size_t bufferedBytesBound = std::size_t{64} << 20;

    void TearDown() override { ServerRoots::use ({}); }

    // Points the first root at the given folder on the loopback server, with the short deadline,
    // and returns how long one send takes.
    double millisecondsToSendTo (const std::string& folder)
    {
        ServerRoots roots{server.root() + folder, server.root() + "downloads/"};
        roots.shortRequestDeadlineMs = testDeadlineMs;
        ServerRoots::use (roots);
        const auto started = juce::Time::getMillisecondCounterHiRes();
        StatisticsReport (DeviceType::pulz2, firmware6_5, "6.6").send (windows11);
        return juce::Time::getMillisecondCounterHiRes() - started;
    }

    // Bytes floodBody managed to write; atomic because the server thread writes it while the test
    // reads it.
    std::atomic<std::size_t> flooded{0};
    LoopbackServer server{[this] (httplib::Server& s)
                          {
                              s.Post ("/flood/stats.php",
                                      [this] (const httplib::Request&, httplib::Response& r)
                                      { TestSupport::floodBody (r, flooded); });
                              s.Post ("/drip/stats.php", [] (const httplib::Request&, httplib::Response& r)
                                      { TestSupport::dripBody (r); });
                          }};
};

TEST_F (StatisticsReportHostileServer, AnEndlessReplyIsCutAfterItsFirstKiB)
{
    EXPECT_LT (millisecondsToSendTo ("flood/"), testDeadlineMs + deadlineSlackMs);
    EXPECT_EQ (server.requestTargets(), std::vector<std::string>{"/flood/stats.php"});
    // Some bytes went out but fewer than the buffer bound, so the report closed the connection
    // instead of reading on.
    EXPECT_GT (flooded.load(), 0u);
    EXPECT_LT (flooded.load(), bufferedBytesBound);
}

TEST_F (StatisticsReportHostileServer, ADrippedReplyEndsTheReportByItsDeadline)
{
    // Dripped, the 4 KiB the report would read take twenty seconds.
    const auto taken = millisecondsToSendTo ("drip/");
    // At least the deadline minus 50 ms: the report waited out the drip rather than failing at
    // once, with the 50 ms allowing for timer granularity.
    EXPECT_GE (taken, testDeadlineMs - 50.0);
    EXPECT_LT (taken, testDeadlineMs + deadlineSlackMs);
    EXPECT_EQ (server.requestTargets(), std::vector<std::string>{"/drip/stats.php"});
}

TEST_F (StatisticsReportSending, AnUnreachableServerIsIgnoredSilently)
{
    // Port 1 on loopback, where no server from this test listens. The send must swallow the
    // connection failure, and the test's own server sees no request.
    ServerRoots::use ({"http://127.0.0.1:1/", "http://127.0.0.1:1/"});
    EXPECT_NO_THROW (StatisticsReport (DeviceType::quartavel, firmware2_10, "2.11").send (windows11));
    EXPECT_TRUE (server.requestTargets().empty());
}
} // namespace
