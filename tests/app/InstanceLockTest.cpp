// One copy per user session: the lock file in the user's runtime folder, held while the lock lives.
#include "app/InstanceLock.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

using namespace PulzConfig;
using TestSupport::ScopedEnvironment;

namespace
{
class InstanceLockTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (root.createDirectory().wasOk()); }
    void TearDown() override { root.deleteRecursively(); }

    const juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getChildFile ("kestrin-lock-" + juce::Uuid().toDashedString());
};

TEST_F (InstanceLockTest, ASecondCopyInTheSameFolderFindsItHeldUntilTheFirstEnds)
{
    const auto file = root.getChildFile (InstanceLock::fileName);
    auto first = std::make_unique<InstanceLock> (file);
    EXPECT_FALSE (first->isHeldElsewhere());
    EXPECT_TRUE (InstanceLock (file).isHeldElsewhere());

    // Another session (another runtime folder) has a lock of its own.
    const auto otherSession = root.getChildFile ("other");
    ASSERT_TRUE (otherSession.createDirectory().wasOk());
    EXPECT_FALSE (InstanceLock (otherSession.getChildFile (InstanceLock::fileName)).isHeldElsewhere());

    first = nullptr;
    EXPECT_FALSE (InstanceLock (file).isHeldElsewhere());
}

TEST_F (InstanceLockTest, ALockFileThatCannotBeMadeBlocksNobody)
{
    const auto regularFile = root.getChildFile ("plain");
    ASSERT_TRUE (regularFile.replaceWithText ("x"));
    const auto file = regularFile.getChildFile (InstanceLock::fileName);
    const InstanceLock first (file);
    EXPECT_FALSE (first.isHeldElsewhere());
    EXPECT_FALSE (InstanceLock (file).isHeldElsewhere());
}

TEST_F (InstanceLockTest, LivesInTheRuntimeFolderElseInTheCacheFolder)
{
    const ScopedEnvironment cache ("XDG_CACHE_HOME",
                                   root.getChildFile ("cache").getFullPathName().toRawUTF8());
    struct Case
    {
        const char* name;
        juce::File runtime; // the variable's value; File() for unset
        juce::File expectedFolder;
    };
    const std::vector<Case> cases{
        {"runtime folder", root, root},
        {"unset", {}, root.getChildFile ("cache")},
        {"runtime folder missing", root.getChildFile ("gone"), root.getChildFile ("cache")},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const ScopedEnvironment runtime (
            "XDG_RUNTIME_DIR", c.runtime != juce::File() ? c.runtime.getFullPathName().toRawUTF8() : nullptr);
        EXPECT_EQ (InstanceLock::defaultFile(), c.expectedFolder.getChildFile (InstanceLock::fileName));
    }

    // The cache folder is made when it is missing, and the lock works there.
    const ScopedEnvironment runtime ("XDG_RUNTIME_DIR", nullptr);
    const InstanceLock first;
    EXPECT_FALSE (first.isHeldElsewhere());
    EXPECT_TRUE (InstanceLock().isHeldElsewhere());
    EXPECT_TRUE (root.getChildFile ("cache").getChildFile (InstanceLock::fileName).existsAsFile());
}
} // namespace
