/*
 * Creates, empties and fills the directory tree of a run, using the paths the class's member
 * initialisers have set.
 */
#include "tests/support/bbs_tree.h"

#include <filesystem>

#include "tests/support/fixtures.h"

namespace marvane::testing {

BbsTree::BbsTree() { makeDirectories(); }

void BbsTree::makeDirectories() const {
    std::filesystem::create_directory(sysop);
    std::filesystem::create_directory(bbs);
}

void BbsTree::clear() const {
    // Removing what is already missing is no error, so this also works on a partial tree.
    std::filesystem::remove_all(sysop);
    std::filesystem::remove_all(bbs);
    std::filesystem::remove(bbsRan);
    makeDirectories();
}

void BbsTree::plantLogin(const std::vector<std::string>& names, const std::vector<std::size_t>& templateSizes,
                         std::size_t recordSize) const {
    writeFile(roster, rosterBytes(names));
    // Users count from 1: sizes {300, 3} give 01.DAT with 300 bytes from 'a' and 02.DAT with 3
    // from 'b'.
    for (std::size_t k = 0; k < templateSizes.size(); ++k) {
        std::string number = std::to_string(k + 1);
        if (number.size() < 2) number.insert(number.begin(), '0');
        writeFile(sysop + "/" + number + ".DAT", patternBytes(templateSizes[k], static_cast<char>('a' + k)));
    }
    writeFile(exitInfo, patternBytes(recordSize, 'Z'));
}

}  // namespace marvane::testing
