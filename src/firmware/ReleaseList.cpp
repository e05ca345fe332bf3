/*
 * Turns the server's list reply into releases sorted newest first. It builds them in a local
 * vector and moves that into place only once every entry has parsed.
 */
#include "firmware/ReleaseList.h"

#include <algorithm>

namespace PulzConfig::ReleaseList
{

void insertNewestFirst (std::vector<FirmwareRelease>& releases, const FirmwareRelease& release)
{
    // The comparator orders newer before older, so upper_bound finds the first release that the
    // new one is newer than. Equal versions compare false both ways, so the new one lands after
    // them: inserting 3.1 into [3.2, 3.1] puts it at the end.
    const auto olderThanNew = std::upper_bound (releases.begin(), releases.end(), release,
                                                [] (const FirmwareRelease& a, const FirmwareRelease& b)
                                                { return isNewerFirmware (a.version, b.version); });
    releases.insert (olderThanNew, release);
}

bool parse (const juce::String& reply, std::vector<FirmwareRelease>& releases)
{
    releases.clear();
    if (!reply.startsWith (prefix))
        return false;

    const auto entries = reply.substring ((int)std::char_traits<char>::length (prefix));
    if (entries.isEmpty())
        return true;

    std::vector<FirmwareRelease> parsed;
    for (const auto& entry :
         juce::StringArray::fromTokens (entries, juce::String::charToString (entrySeparator), {}))
    {
        FirmwareRelease release;
        if (!parseVersionAndHash (release, entry, hashSeparator))
            return false;
        insertNewestFirst (parsed, release);
    }
    releases = std::move (parsed);
    return true;
}

} // namespace PulzConfig::ReleaseList
