// The open's decision from the mode and what the host says of the file,
// without a file: the refusals, the creation, and the handle's accesses in
// the order they are asked for.
#include "open_decision.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace marvane {
namespace {

using host::Access;
using host::ErrorKind;

// What the host says of a file, one constant for each case the rows need. A flag that is left out
// keeps its default, so missing is the only one without exists set.
constexpr FileFacts missing{};
constexpr FileFacts plain{.exists = true, .regular = true};
constexpr FileFacts readOnly{.exists = true, .regular = true, .readOnly = true};
// A device is known by what it lacks: it exists, yet is neither regular, a directory nor a fifo.
// That is enough to change the tries: input of plain asks for readWrite and then read, input of
// device for read alone.
constexpr FileFacts device{.exists = true};
constexpr FileFacts directory{.exists = true, .directory = true};
constexpr FileFacts fifo{.exists = true, .fifo = true};
constexpr FileFacts alreadyOpen{.exists = true, .regular = true, .openOnAChannel = true};
// Two refusals fit this file at once. Output of it must give fileAlreadyOpen, not the
// pathFileAccessError that readOnly alone gives, which pins the order of the two checks.
constexpr FileFacts readOnlyAlreadyOpen{.exists = true, .regular = true, .readOnly = true, .openOnAChannel = true};

// Writes the tries as text in their order, so a failed comparison shows readable accesses instead
// of enum values: {readWrite, write, read} becomes "rw w r ", an empty list an empty string.
// Whatever is neither read nor write shows as rw, so a further Access value would need a branch of
// its own.
std::string shown(const std::vector<Access>& tries) {
    std::string text;
    for (const Access access : tries) text += access == Access::read ? "r " : access == Access::write ? "w " : "rw ";
    return text;
}

// Compares the whole decision of each row, or the refusal alone where one is expected. In a
// refused row create, tries and access are fillers that no check reads.
TEST(OpenDecision, FromTheModeAndTheFile) {
    struct Row {
        const char* name;
        FileMode mode;
        Creation creation;
        FileFacts facts;
        // Empty means the open goes ahead. A refusal pairs the failure with the host's error kind,
        // and that second part may be empty too: a FIFO or a file open already is refused with no
        // host error behind it.
        std::optional<OpenRefusal> refusal;
        // True in the rows where a missing file is to be made. Their tries are empty, since the
        // list of fallbacks is for files that exist.
        bool create;
        // The first entry is the widest access wanted, the later ones are fallbacks. Append has
        // none, because its channel needs both reading and writing.
        std::vector<Access> tries;
        // Settled apart from the handle's access: input of a plain file tries readWrite first, yet
        // its channel may only read. Binary keeps readWrite here although its tries can fall back
        // to read; in these rows it is the read-only attribute that lowers it.
        Access access;  // what the channel may do
    };
    const Row rows[] = {
        // A missing file.
        {"input of a missing file",
         FileMode::input,
         Creation::allowed,
         missing,
         OpenRefusal{Failure::fileNotFound, ErrorKind::missing},
         false,
         {},
         Access::read},
        {"output makes it", FileMode::output, Creation::allowed, missing, std::nullopt, true, {}, Access::write},
        {"append makes it", FileMode::append, Creation::allowed, missing, std::nullopt, true, {}, Access::readWrite},
        {"binary makes it", FileMode::binary, Creation::allowed, missing, std::nullopt, true, {}, Access::readWrite},
        {"binary that may not make it",
         FileMode::binary,
         Creation::refused,
         missing,
         OpenRefusal{Failure::fileNotFound, ErrorKind::missing},
         false,
         {},
         Access::read},
        // A plain file: read-write first, whatever the mode.
        {"input",
         FileMode::input,
         Creation::allowed,
         plain,
         std::nullopt,
         false,
         {Access::readWrite, Access::read},
         Access::read},
        {"output",
         FileMode::output,
         Creation::allowed,
         plain,
         std::nullopt,
         false,
         {Access::readWrite, Access::write},
         Access::write},
        {"append",
         FileMode::append,
         Creation::allowed,
         plain,
         std::nullopt,
         false,
         {Access::readWrite},
         Access::readWrite},
        {"binary falls back to write, then read",
         FileMode::binary,
         Creation::allowed,
         plain,
         std::nullopt,
         false,
         {Access::readWrite, Access::write, Access::read},
         Access::readWrite},
        // A device is never asked for more than its mode needs.
        {"input of a device",
         FileMode::input,
         Creation::allowed,
         device,
         std::nullopt,
         false,
         {Access::read},
         Access::read},
        {"output to a device",
         FileMode::output,
         Creation::allowed,
         device,
         std::nullopt,
         false,
         {Access::write},
         Access::write},
        {"binary on a device",
         FileMode::binary,
         Creation::allowed,
         device,
         std::nullopt,
         false,
         {Access::readWrite, Access::write, Access::read},
         Access::readWrite},
        // The read-only attribute.
        {"input of a read-only file",
         FileMode::input,
         Creation::allowed,
         readOnly,
         std::nullopt,
         false,
         {Access::read},
         Access::read},
        {"output to a read-only file",
         FileMode::output,
         Creation::allowed,
         readOnly,
         OpenRefusal{Failure::pathFileAccessError, ErrorKind::accessDenied},
         false,
         {},
         Access::read},
        {"append to a read-only file",
         FileMode::append,
         Creation::allowed,
         readOnly,
         OpenRefusal{Failure::pathFileAccessError, ErrorKind::accessDenied},
         false,
         {},
         Access::read},
        {"binary on a read-only file only reads",
         FileMode::binary,
         Creation::allowed,
         readOnly,
         std::nullopt,
         false,
         {Access::read},
         Access::read},
        // No file at all.
        {"a directory",
         FileMode::input,
         Creation::allowed,
         directory,
         OpenRefusal{Failure::pathFileAccessError, ErrorKind::isDirectory},
         false,
         {},
         Access::read},
        {"a FIFO, no host error",
         FileMode::binary,
         Creation::allowed,
         fifo,
         OpenRefusal{Failure::pathFileAccessError, std::nullopt},
         false,
         {},
         Access::read},
        // A file the run has open already: only the modes that write refuse.
        {"output of an open file",
         FileMode::output,
         Creation::allowed,
         alreadyOpen,
         OpenRefusal{Failure::fileAlreadyOpen, std::nullopt},
         false,
         {},
         Access::read},
        {"append of an open file",
         FileMode::append,
         Creation::allowed,
         alreadyOpen,
         OpenRefusal{Failure::fileAlreadyOpen, std::nullopt},
         false,
         {},
         Access::read},
        {"output of an open read-only file: already open first",
         FileMode::output,
         Creation::allowed,
         readOnlyAlreadyOpen,
         OpenRefusal{Failure::fileAlreadyOpen, std::nullopt},
         false,
         {},
         Access::read},
        {"input of an open file",
         FileMode::input,
         Creation::allowed,
         alreadyOpen,
         std::nullopt,
         false,
         {Access::readWrite, Access::read},
         Access::read},
        {"binary of an open file",
         FileMode::binary,
         Creation::allowed,
         alreadyOpen,
         std::nullopt,
         false,
         {Access::readWrite, Access::write, Access::read},
         Access::readWrite},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const OpenDecision decision = decideOpen(row.mode, row.creation, row.facts);
        // Compared ahead of the skip below, so that a refusal that is absent and one that is not
        // expected both fail the row.
        EXPECT_EQ(decision.refusal, row.refusal);
        if (row.refusal) continue;
        EXPECT_EQ(decision.create, row.create);
        EXPECT_EQ(shown(decision.tries), shown(row.tries));
        EXPECT_EQ(decision.access, row.access);
    }
}

// An open that may write or create follows only trusted links; what others
// may do beside the run follows what the channel does.
TEST(OpenDecision, LinksUseAndTheRightToMakeTheFileAgain) {
    struct Row {
        const char* name;
        FileMode mode;
        Creation creation;
        FileFacts facts;
        // The mode decides this, not the access the channel ends up with: input has followed, and
        // the other rows have trusted, the read-only binary included.
        host::Links links;
        // Here the access does count. A binary open of a read-only file can only read, so its use
        // is reading while its links stay trusted.
        host::Use use;
        // Not the same as create in the table above: output of a plain file has create false there
        // and mayCreate true here. Creation::refused takes it away from binary.
        bool mayCreate;
    };
    const Row rows[] = {
        {"input", FileMode::input, Creation::allowed, plain, host::Links::followed, host::Use::reading, false},
        {"output", FileMode::output, Creation::allowed, plain, host::Links::trusted, host::Use::writing, true},
        {"output of a missing file", FileMode::output, Creation::allowed, missing, host::Links::trusted,
         host::Use::writing, true},
        {"append", FileMode::append, Creation::allowed, plain, host::Links::trusted, host::Use::writing, true},
        {"binary", FileMode::binary, Creation::allowed, plain, host::Links::trusted, host::Use::writing, true},
        {"binary that may not make it", FileMode::binary, Creation::refused, plain, host::Links::trusted,
         host::Use::writing, false},
        {"binary on a read-only file reads", FileMode::binary, Creation::allowed, readOnly, host::Links::trusted,
         host::Use::reading, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const OpenDecision decision = decideOpen(row.mode, row.creation, row.facts);
        EXPECT_EQ(decision.links, row.links);
        EXPECT_EQ(decision.use, row.use);
        EXPECT_EQ(decision.mayCreate, row.mayCreate);
    }
}

// What every try refused decides: another program's hold is "Permission
// denied" in every mode, append refuses what grants write access only, and
// the rest is the host's error to map.
TEST(OpenDecision, RefusalsAfterEveryTry) {
    struct Row {
        FileMode mode;
        ErrorKind kind;
        // Depends on the error kind alone, since asksForLess is not given the mode. The kinds that
        // refuse an access, such as busy or writeProtected, give true; missing, notReady and
        // tooManyOpen give false, as asking for less would not help there.
        bool asksForLess;
        // Empty leaves the host's error to be mapped. Mode and kind both matter: accessDenied
        // gives pathFileAccessError for append but empty for output, and append with
        // writeProtected is empty as well.
        std::optional<Failure> failure;
    };
    const Row rows[] = {
        {FileMode::input, ErrorKind::busy, true, Failure::permissionDenied},
        {FileMode::binary, ErrorKind::busy, true, Failure::permissionDenied},
        {FileMode::append, ErrorKind::accessDenied, true, Failure::pathFileAccessError},
        {FileMode::append, ErrorKind::programBusy, true, Failure::pathFileAccessError},
        {FileMode::append, ErrorKind::writeProtected, true, std::nullopt},
        {FileMode::output, ErrorKind::accessDenied, true, std::nullopt},
        {FileMode::binary, ErrorKind::writeProtected, true, std::nullopt},
        {FileMode::binary, ErrorKind::missing, false, std::nullopt},
        {FileMode::append, ErrorKind::notReady, false, std::nullopt},
        {FileMode::input, ErrorKind::tooManyOpen, false, std::nullopt},
    };
    for (const Row& row : rows) {
        // These rows have no name, so the trace gives the mode and the kind as the numbers behind
        // the enums.
        SCOPED_TRACE(std::to_string(static_cast<int>(row.mode)) + " " + std::to_string(static_cast<int>(row.kind)));
        EXPECT_EQ(asksForLess(row.kind), row.asksForLess);
        EXPECT_EQ(refusalAfterTries(row.mode, row.kind), row.failure);
    }
}

}  // namespace
}  // namespace marvane
