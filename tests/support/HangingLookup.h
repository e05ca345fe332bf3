#pragma once

#include <chrono>

namespace PulzConfig::TestSupport
{

// The system's name lookup as a broken resolver answers it: a name under the reserved top-level domains
// .invalid and .example gets no answer until released, or for lookupHangLimit at the most, and then fails;
// every other name is looked up as usual. Each hanging lookup adds the name as a line to the file that the
// environment variable HANGING_LOOKUP_LOG names, if any. Linked into a test program (or a build of the tool),
// it takes the place of the C library's getaddrinfo for curl's resolver too.
namespace HangingLookup
{
static constexpr auto lookupHangLimit = std::chrono::seconds (30);

// How many lookups of such a name have begun.
int started();
// Ends every hanging lookup now, and lets later ones fail at once.
void release();
// Makes later lookups hang again.
void rearm();
} // namespace HangingLookup

} // namespace PulzConfig::TestSupport
