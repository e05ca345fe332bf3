#pragma once

#include <functional>
#include <vector>

namespace RenameFaults
{

// Decides for one rename whether it is refused: the errno to fail with, or 0 to let the system do it.
using RenamePolicy = std::function<int (bool targetExists)>;

// While it lives, every rename, renameat and renameat2 of this program (the tool's own, JUCE's and the C
// library's std::rename) asks the policy first, as a network mount that cannot replace files by renaming
// would answer. A program that links RenameRefusal.cpp renames as usual while none lives.
class RenameRefusal
{
public:
    explicit RenameRefusal (RenamePolicy policy);
    ~RenameRefusal();
    RenameRefusal (const RenameRefusal&) = delete;
    RenameRefusal& operator= (const RenameRefusal&) = delete;

    // The renames asked for so far, refused or not.
    int renamesSeen() const;
};

RenamePolicy refuseEvery (int error);
RenamePolicy refuseOverAnExistingFile (int error);
// The n-th rename gets the n-th outcome (0 lets it through); those after the last are let through.
RenamePolicy refuseInTurn (std::vector<int> outcomes);

} // namespace RenameFaults
