// One copy per user session: the lock file in the user's runtime folder, held while the lock lives.
#include "app/InstanceLock.h"
#include "support/ScopedEnvironment.h"
#include "support/ScopedTemporaryFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace PulzConfig;
using PulzConfig::TestSupport::ScopedTemporaryFolder;
using ::TestSupport::ScopedEnvironment;

namespace
{
class InstanceLockTest : public ::testing::Test
{
protected:
    const ScopedTemporaryFolder temporary{"lock"};
    const juce::File root = temporary.get();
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

// In a shared cache folder someone else may put a link where the lock belongs, holding a lock on what it
// names, or a dangling one: neither keeps this user's copy from starting, and neither is followed.
TEST_F (InstanceLockTest, ALinkInTheLocksPlaceBlocksNobodyAndIsNotFollowed)
{
    const auto held = root.getChildFile ("held");
    const InstanceLock holder (held);
    ASSERT_FALSE (holder.isHeldElsewhere());

    const auto link = root.getChildFile ("link.lock");
    ASSERT_EQ (::symlink (held.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    EXPECT_FALSE (InstanceLock (link).isHeldElsewhere());

    const auto dangling = root.getChildFile ("dangling.lock");
    ASSERT_EQ (::symlink ("made-by-the-lock", dangling.getFullPathName().toRawUTF8()), 0);
    EXPECT_FALSE (InstanceLock (dangling).isHeldElsewhere());
    EXPECT_FALSE (root.getChildFile ("made-by-the-lock").exists()) << "the lock followed a planted link";
}

// Nor does a file of another user's, locked by them, in the lock's place.
TEST_F (InstanceLockTest, AnotherUsersLockedFileInTheLocksPlaceBlocksNobody)
{
    const auto foreign = root.getChildFile ("foreign.lock");
    ASSERT_TRUE (foreign.create().wasOk());
    ASSERT_EQ (::chmod (foreign.getFullPathName().toRawUTF8(), 0666), 0);
    const int fd = ::open (foreign.getFullPathName().toRawUTF8(), O_RDWR | O_CLOEXEC);
    ASSERT_GE (fd, 0);
    ASSERT_EQ (::flock (fd, LOCK_EX | LOCK_NB), 0);
    // Only root can give a file away.
    if (::chown (foreign.getFullPathName().toRawUTF8(), ::geteuid() + 1, (gid_t)-1) != 0)
    {
        ::close (fd);
        GTEST_SKIP() << "needs root to give the file to another user";
    }
    EXPECT_FALSE (InstanceLock (foreign).isHeldElsewhere());
    ::close (fd);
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
