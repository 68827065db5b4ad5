// The line buffer without a file: the reader on a source that gives its
// bytes a few at a time (as a pipe or a device does), and the writer's
// write-outs, counted and cut where the buffer fills.
#include "line_buffer.h"
#include "line_end_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace marvane {
namespace {

// Gives `bytes` at most `step` at a time, then 0 for good.
struct Source {
    std::string bytes;
    std::size_t step;
    std::size_t position = 0;
    int reads = 0;

    LineReader::Read read() {
        return [this](char* data, std::size_t size) {
            ++reads;
            const std::size_t take = std::min({size, step, bytes.size() - position});
            std::memcpy(data, bytes.data() + position, take);
            position += take;
            return take;
        };
    }
};

TEST(LineReader, SplitsAtTheLineEndRulesWhateverTheReadsGive) {
    const std::vector<testing::LineEndRow> rows = testing::lineEndRows();
    for (const std::size_t step : {std::size_t{1}, std::size_t{2}, std::size_t{3}, lineBufferSize}) {
        for (const testing::LineEndRow& row : rows) {
            SCOPED_TRACE(std::string(row.name) + ", reads of " + std::to_string(step));
            Source source{row.content, step};
            LineReader reader;
            std::vector<std::string> lines;
            while (!reader.atEnd(source.read())) lines.push_back(reader.readLine(source.read()));
            EXPECT_EQ(lines, row.lines);
            EXPECT_TRUE(reader.atEnd(source.read()));
        }
    }
}

TEST(LineReader, TheEndStaysSeenWhenMoreComes) {
    Source source{"a\x1A", 512};
    LineReader reader;
    EXPECT_EQ(reader.readLine(source.read()), "a");
    EXPECT_TRUE(reader.atEnd(source.read()));
    source.bytes += "more\r\n";  // the file grew behind the Ctrl-Z
    EXPECT_TRUE(reader.atEnd(source.read()));
    // A source that ends and grows again: the end, once seen, stays.
    Source ended{"", 512};
    LineReader empty;
    EXPECT_TRUE(empty.atEnd(ended.read()));
    ended.bytes = "late\r\n";
    EXPECT_TRUE(empty.atEnd(ended.read()));
}

TEST(LineReader, ReadsWholeBuffersAndNoMoreThanItNeeds) {
    Source source{std::string(1000, 'x') + "\r\nnext\r\n", 4096};
    LineReader reader;
    EXPECT_EQ(reader.readLine(source.read()), std::string(1000, 'x'));
    // Two reads of a whole buffer each (512, then the 496 left), not one
    // per byte; the next line is in the buffer already.
    EXPECT_EQ(source.reads, 2);
    EXPECT_EQ(reader.readLine(source.read()), "next");
    EXPECT_EQ(source.reads, 2);
}

struct Sink {
    std::vector<std::string> writes;
    bool refuse = false;

    LineWriter::Write write() {
        return [this](const char* data, std::size_t size) {
            if (refuse) throw std::runtime_error("disk full");
            writes.emplace_back(data, size);
        };
    }
};

TEST(LineWriter, GathersLinesIntoWritesOfTheBuffersSize) {
    struct Row {
        const char* name;
        std::vector<std::string> lines;
        std::vector<std::size_t> writesWhileWriting;  // sizes, before the write-out
        std::size_t writtenOut;                       // the rest, at the write-out
    };
    const Row rows[] = {
        {"nothing", {}, {}, 0},
        {"one line", {"Alice,1"}, {}, 9},
        {"an empty line is CR LF", {""}, {}, 2},
        {"exactly the buffer", {std::string(510, 'a')}, {512}, 0},
        {"CR LF across the buffer's edge", {std::string(511, 'a')}, {512}, 1},
        {"a long line", {std::string(1500, 'a')}, {512, 512}, 478},
        {"many short lines", std::vector<std::string>(200, "abc"), {512}, 488},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Sink sink;
        LineWriter writer;
        std::string expected;
        for (const std::string& line : row.lines) {
            writer.writeLine(line, sink.write());
            expected += line + "\r\n";
        }
        std::vector<std::size_t> sizes;
        for (const std::string& write : sink.writes) sizes.push_back(write.size());
        EXPECT_EQ(sizes, row.writesWhileWriting);
        writer.writeOut(sink.write());
        EXPECT_EQ(sink.writes.size(), row.writesWhileWriting.size() + (row.writtenOut > 0 ? 1 : 0));
        if (row.writtenOut > 0) {
            EXPECT_EQ(sink.writes.back().size(), row.writtenOut);
        }
        std::string all;
        for (const std::string& write : sink.writes) all += write;
        EXPECT_EQ(all, expected);
        writer.writeOut(sink.write());  // nothing left: no second write
        EXPECT_EQ(sink.writes.size(), row.writesWhileWriting.size() + (row.writtenOut > 0 ? 1 : 0));
    }
}

// A write-out that fails has lost its bytes: a later write-out does not
// write them a second time (the close cuts the file back instead).
TEST(LineWriter, AFailedWriteOutLosesItsBytes) {
    Sink sink;
    LineWriter writer;
    writer.writeLine("first", sink.write());
    sink.refuse = true;
    EXPECT_THROW(writer.writeOut(sink.write()), std::runtime_error);
    sink.refuse = false;
    writer.writeOut(sink.write());
    EXPECT_TRUE(sink.writes.empty());
    writer.writeLine("second", sink.write());
    writer.discard();
    writer.writeOut(sink.write());
    EXPECT_TRUE(sink.writes.empty());
}

TEST(LineWriter, WriteLinesIsOneWriteWithWhatIsBuffered) {
    Sink sink;
    LineWriter writer;
    writer.writeLine("head", sink.write());
    writer.writeLines({std::string(1000, 'a'), "", "b"}, sink.write());
    ASSERT_EQ(sink.writes.size(), 1u);
    EXPECT_EQ(sink.writes[0], "head\r\n" + std::string(1000, 'a') + "\r\n\r\nb\r\n");
    writer.writeOut(sink.write());
    EXPECT_EQ(sink.writes.size(), 1u);
    writer.writeLines({}, sink.write());  // nothing at all: no write
    EXPECT_EQ(sink.writes.size(), 1u);
}

}  // namespace
}  // namespace marvane
