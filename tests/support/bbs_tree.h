// The tree a whole-program run works in, laid out as a sysop has it:
// <tmp>/sysop is the current directory, with the roster and the templates;
// <tmp>/bbs is the BBS's system directory, named by RA; the BBS command
// leaves <tmp>/bbs-ran behind, so a test sees whether the BBS was started.
// A fixture inherits it beside ::testing::Test.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace marvane::testing {

class BbsTree {
public:
    ScopedTempDir dir;
    std::string sysop = dir / "sysop";
    std::string bbs = dir / "bbs";
    std::string roster = sysop + "/MARVANE.DAT";
    std::string templ = sysop + "/01.DAT";
    std::string exitInfo = bbs + "/EXITINFO.BBS";
    std::string bbsRan = dir / "bbs-ran";

    // The two directories, empty.
    BbsTree();

    // Makes the two directories where they are missing.
    void makeDirectories() const;

    // Back to the two directories, empty, and no bbs-ran.
    void clear() const;

    // A login run's tree: a roster of `names`, a template for each of the
    // first users of the sizes given (patterned, user 1's from 'a', user 2's
    // from 'b', ...), and an older exit-information record of `recordSize`
    // bytes (patterned from 'Z').
    void plantLogin(const std::vector<std::string>& names = {"Alice", "Bob", "Carol"},
                    const std::vector<std::size_t>& templateSizes = {300, 3}, std::size_t recordSize = 500) const;

    // Aims a run at the tree: sysop its current directory, RA the BBS's
    // directory, no COMSPEC (the host's own interpreter runs the command),
    // and the BBS command "touch <bbs-ran>". For the redirected runner's
    // RunOptions and the terminal harness's PtyOptions alike.
    template <typename Options>
    Options aim(Options options) const {
        options.directory = sysop;
        options.environment["RA"] = bbs;
        options.unset = {"COMSPEC"};
        options.arguments = {"touch", bbsRan};
        return options;
    }
};

}  // namespace marvane::testing
