/*
 * Prepares one custom click on the worker thread. The file is first opened with its own reader for
 * the trim test, then processed unless a needed trim is still unconfirmed. The result is posted
 * once to the message thread.
 */
#include "sound/PrepareSoundJob.h"

#include <juce_events/juce_events.h>

namespace PulzConfig
{
namespace
{
bool needsTrim (const juce::File& file, bool resample)
{
    // A file that cannot be opened needs no trim; processing reports why it cannot be used.
    if (Kestrin::AudioClickProcessor::checkFile (file).isNotEmpty())
        return false;
    try
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        return reader != nullptr && Kestrin::AudioClickProcessor::exceedsClick (*reader, resample);
    }
    catch (...)
    {
        // An exception while opening counts as no trim; processing opens the file again and
        // reports its own error.
        return false;
    }
}
} // namespace

PreparedSoundResult prepareSound (const PrepareSoundRequest& request)
{
    PreparedSoundResult result;
    result.file = request.file;
    result.trimConfirmed = request.trimConfirmed;
    result.needsTrim = needsTrim (request.file, request.options.resample);

    auto processor = std::make_shared<Kestrin::AudioClickProcessor>();
    // With a needed trim not yet confirmed the result carries an all-zero processor that is not ok
    // and an empty error, so the page can ask for the trim and resend the request with
    // trimConfirmed set.
    if (!result.needsTrim || request.trimConfirmed)
    {
        const auto& o = request.options;
        if (!processor->processFile (request.file, o.fadeIn, o.fadeOut, o.normalise, o.resample))
            result.error = processor->getError();
    }
    result.processor = std::move (processor);
    return result;
}

ConfigJob prepareSoundJob (PrepareSoundRequest request, PreparedSoundHandler onMessageThread)
{
    return [request = std::move (request), handler = std::move (onMessageThread)] (ConfigDevice&,
                                                                                   const CancelCheck&)
    {
        auto result = prepareSound (request);
        // The job ignores the device and the cancel check; the handler is copied and the result
        // moved into the posted call.
        juce::MessageManager::callAsync ([handler, result = std::move (result)] { handler (result); });
    };
}

} // namespace PulzConfig
