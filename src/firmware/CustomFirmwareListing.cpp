#include "firmware/CustomFirmwareListing.h"

#include "firmware/ServerRoots.h"

#include <algorithm>
#include <locale>
#include <regex>
#include <set>
#include <string>
#include <string_view>

namespace PulzConfig
{

const char* const noCustomFirmwareMessage = "No custom firmware files were found for this device.";

namespace
{
constexpr const char* hrefText = R"(href\s*=\s*["']([^"']{1,256})["'])";
constexpr std::size_t longestLink = 256; // the {1,256} of hrefText
// What "\s" matches in the classic locale.
constexpr std::string_view regexBlanks = " \t\n\v\f\r";
// One more than the longest link: a run this long still makes any link that holds it too long, and "\s*"
// takes a run of any length, so cutting longer runs to this changes no match.
constexpr std::size_t longestBlankRun = longestLink + 1;

std::regex hrefPattern()
{
    // The classic locale makes "\s" and the letter cases the same on every system and user setting.
    std::regex pattern;
    pattern.imbue (std::locale::classic());
    pattern.assign (hrefText, std::regex::ECMAScript | std::regex::icase);
    return pattern;
}

// The library's matcher recurses once per character that "\s*" takes, so "href" followed by a megabyte of
// blanks would overflow the stack; with runs cut short the deepest recursion is a few hundred calls.
std::string withShortBlankRuns (const std::string& page)
{
    std::string shortened;
    shortened.reserve (page.size());
    std::size_t run = 0;
    for (const char c : page)
    {
        run = regexBlanks.find (c) != std::string_view::npos ? run + 1 : 0;
        if (run <= longestBlankRun)
            shortened.push_back (c);
    }
    return shortened;
}

// The link as a bare name: the folder's own address in front is dropped, so absolute links count like
// relative ones; any other address keeps its scheme and slashes and fails the name rule.
std::string withoutFolderAddress (std::string link, const std::string& folderAddress)
{
    if (link.compare (0, folderAddress.size(), folderAddress) == 0)
        link.erase (0, folderAddress.size());
    return link;
}

// Checked on the bytes, before they become text: only the name characters, so no zero byte can cut the
// name short and no broken UTF-8 reaches juce::String.
bool hasOnlyNameCharacters (const std::string& link)
{
    return link.find_first_not_of (Kestrin::CustomFirmware::allowedNameCharacters) == std::string::npos;
}

std::vector<Kestrin::CustomFirmware> entriesOfPage (const std::string& pageBytes, int deviceType)
{
    const auto page = withShortBlankRuns (pageBytes);
    const auto pattern = hrefPattern();
    const auto folderAddress = customFirmwareFolderAddress().toStdString();

    std::vector<Kestrin::CustomFirmware> entries;
    std::set<std::string> seenNames;
    for (std::sregex_iterator match (page.begin(), page.end(), pattern), end; match != end; ++match)
    {
        const auto link = withoutFolderAddress ((*match)[1].str(), folderAddress);
        Kestrin::CustomFirmware entry;
        if (!hasOnlyNameCharacters (link) || !parseCustomFirmwareName (link, deviceType, entry))
            continue;
        if (seenNames.insert (link).second)
            entries.push_back (std::move (entry));
    }
    std::sort (entries.begin(), entries.end(), sortCustomFirmware);
    return entries;
}

std::vector<Kestrin::CustomFirmware> safeEntriesOfPage (const std::string& pageBytes, int deviceType)
{
    try
    {
        return entriesOfPage (pageBytes, deviceType);
    }
    catch (const std::exception&)
    {
        return {};
    }
}

juce::String fetchEntries (int deviceType, std::vector<Kestrin::CustomFirmware>& list,
                           const HttpFetcher& fetch)
{
    juce::MemoryBlock body;
    const auto fetchError = fetch (juce::URL (customFirmwareFolderAddress()), body, customListingMaxBytes);
    if (fetchError.isNotEmpty())
        return fetchError;
    // The cap is the caller's promise to itself; a replaceable fetcher is not trusted to have kept it.
    if (body.getSize() > (std::size_t)customListingMaxBytes)
        return responseTooLargeMessage;

    const std::string page (static_cast<const char*> (body.getData()), body.getSize());
    list = safeEntriesOfPage (page, deviceType);
    return list.empty() ? juce::String (noCustomFirmwareMessage) : juce::String();
}
} // namespace

juce::String customFirmwareFolderAddress()
{
    return ServerRoots::current().downloadServer + "firmware/";
}

std::vector<Kestrin::CustomFirmware> parseCustomFirmwareListing (const juce::String& page, int deviceType)
{
    return safeEntriesOfPage (page.toStdString(), deviceType);
}

juce::String fetchCustomFirmwareList (int deviceType, std::vector<Kestrin::CustomFirmware>& list,
                                      const HttpFetcher& fetch)
{
    list.clear();
    try
    {
        return fetchEntries (deviceType, list, fetch);
    }
    catch (const std::exception&)
    {
        list.clear();
        return cannotAccessServerMessage;
    }
}

} // namespace PulzConfig
