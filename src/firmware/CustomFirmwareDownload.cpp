/*
 * Fetches one listed custom firmware file, checks it and saves it into a temporary folder made for
 * that download. downloadCustomFirmware clears savedPath and runs fetchCheckAndSave inside a guard
 * that turns any std::exception into the server-access message. On any error it removes the
 * folder, but only a folder that isCustomFirmwareFolder accepts. fetchCheckAndSave re-reads the
 * entry from its own name, fetches with the size cap, rejects oversize or empty bodies, compares
 * the SHA-256 text with the name's hash and only then writes the file. The folder rule gates both
 * creating and deleting.
 */
#include "firmware/CustomFirmwareDownload.h"

#include "core/FileReplacement.h"
#include "firmware/CustomFirmwareListing.h"
#include "firmware/FirmwareRelease.h"

namespace PulzConfig
{

const char* const invalidCustomEntryMessage = "The selected firmware entry is invalid. Reload the list.";
const char* const customChecksumMismatchMessage =
    "The downloaded firmware checksum does not match. Try again.";
const char* const cannotCreateFirmwareFolderMessage = "Could not create the temporary firmware folder.";
const char* const cannotSaveFirmwareMessage = "Could not save the downloaded firmware file.";

namespace
{
// juce::Uuid::toString gives 32 hex digits without dashes; newCustomFirmwareFolder lowers them so
// they pass lowerHexDigits.
constexpr int uuidHexDigits = 32;
constexpr const char* lowerHexDigits = "0123456789abcdef";

juce::File userTemporaryFolder()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory);
}

// The entry is read from its name once more, so a record changed after listing cannot choose another file,
// hash or version than its name states.
bool readIntactEntry (const Kestrin::CustomFirmware& entry, Kestrin::CustomFirmware& parsed)
{
    // The name must parse for the entry's own type, and the parsed hash and version code must
    // equal the stored ones; any mismatch rejects the record.
    return parseCustomFirmwareName (entry.fileName, entry.deviceType, parsed) &&
           parsed.sha256 == entry.sha256 && parsed.version.code == entry.version.code;
}

// A replaceable fetcher is not trusted to have kept the cap, and an empty body cannot be saved as a file.
juce::String bodyProblem (const juce::MemoryBlock& body)
{
    if (body.getSize() > (std::size_t)customFirmwareMaxBytes)
        return responseTooLargeMessage;
    // The size test comes first, so an oversize body reports the size text rather than the access
    // text.
    return body.isEmpty() ? juce::String (cannotAccessServerMessage) : juce::String();
}

juce::String saveInto (const juce::File& folder, const juce::String& fileName, const juce::MemoryBlock& body,
                       juce::String& savedPath)
{
    // The rule is checked before anything is created; createDirectory also succeeds when the
    // folder already exists.
    if (!isCustomFirmwareFolder (folder) || folder.createDirectory().failed())
        return cannotCreateFirmwareFolderMessage;

    const auto target = folder.getChildFile (fileName);
    // The parent test refuses any target that does not land directly in folder; savedPath is set
    // only after replaceFileContent reports success.
    if (target.getParentDirectory() != folder || !replaceFileContent (target, body.getData(), body.getSize()))
        return cannotSaveFirmwareMessage;
    savedPath = target.getFullPathName();
    return {};
}

juce::String fetchCheckAndSave (const Kestrin::CustomFirmware& entry, const juce::File& folder,
                                juce::String& savedPath, const HttpFetcher& fetch)
{
    Kestrin::CustomFirmware parsed;
    if (!readIntactEntry (entry, parsed))
        return invalidCustomEntryMessage;

    juce::MemoryBlock body;
    // parsed.fileName is the name that just passed the character rule, so the address ends in that
    // checked name.
    const auto address = juce::URL (customFirmwareFolderAddress() + parsed.fileName);
    auto problem = fetch (address, body, customFirmwareMaxBytes);
    // A fetch error takes precedence; the body is inspected only when the fetcher reported none.
    if (problem.isEmpty())
        problem = bodyProblem (body);
    if (problem.isNotEmpty())
        return problem;

    // Compared as exact text with the hash taken from the name.
    if (sha256Text (body) != parsed.sha256)
        return customChecksumMismatchMessage;
    return saveInto (folder, parsed.fileName, body, savedPath);
}

void removeFailedFolder (const juce::File& folder)
{
    // Only a folder that matches the rule is deleted, so a wrong folder argument never removes
    // anything else.
    if (isCustomFirmwareFolder (folder))
        folder.deleteRecursively();
}
} // namespace

juce::File newCustomFirmwareFolder()
{
    // The folder is not created here; saveInto creates it once a download gets that far.
    return userTemporaryFolder().getChildFile (customFirmwareFolderPrefix +
                                               juce::Uuid().toString().toLowerCase());
}

bool isCustomFirmwareFolder (const juce::File& folder)
{
    const juce::String prefix (customFirmwareFolderPrefix);
    const auto name = folder.getFileName();
    const auto digits = name.substring (prefix.length());
    // Every part must hold: the parent must equal the temporary folder, and what follows the
    // prefix must be exactly 32 lower-case hex digits, so a dashed or upper-case UUID fails. The
    // link test keeps a symbolic link of that name from being written through or deleted
    // recursively.
    return folder.getParentDirectory() == userTemporaryFolder() && name.startsWith (prefix) &&
           digits.length() == uuidHexDigits && digits.containsOnly (lowerHexDigits) &&
           !folder.isSymbolicLink();
}

juce::String downloadCustomFirmware (const Kestrin::CustomFirmware& entry, const juce::File& folder,
                                     juce::String& savedPath, const HttpFetcher& fetch)
{
    // Cleared first, so a failed call never leaves a path from an earlier call.
    savedPath.clear();
    juce::String error;
    try
    {
        error = fetchCheckAndSave (entry, folder, savedPath, fetch);
    }
    catch (const std::exception&)
    {
        error = cannotAccessServerMessage;
    }

    if (error.isNotEmpty())
    {
        // Cleared again, so every failure, including an exception, returns an empty path.
        savedPath.clear();
        removeFailedFolder (folder);
    }
    return error;
}

} // namespace PulzConfig
