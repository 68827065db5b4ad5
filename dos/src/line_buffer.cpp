#include "line_buffer.h"

#include <algorithm>
#include <cstring>

namespace marvane {

namespace {

constexpr char ctrlZ = 26;

}  // namespace

bool LineReader::fill(const Read& read) {
    if (position_ < length_) return true;
    length_ = read(buffer_.data(), buffer_.size());
    position_ = 0;
    return length_ > 0;
}

bool LineReader::atEnd(const Read& read) {
    if (!ended_ && (!fill(read) || buffer_[position_] == ctrlZ)) ended_ = true;
    return ended_;
}

std::string LineReader::readLine(const Read& read) {
    std::string text;
    bool afterKeptLineFeed = false;
    while (fill(read)) {
        const char c = buffer_[position_];
        if (c == ctrlZ) break;
        ++position_;
        if (c == '\r' && !afterKeptLineFeed) {
            if (fill(read) && buffer_[position_] == '\n') ++position_;
            return text;
        }
        afterKeptLineFeed = c == '\n';
        if (c != '\0') text += c;
    }
    ended_ = true;
    return text;
}

void LineWriter::put(std::string_view bytes, const Write& write) {
    while (!bytes.empty()) {
        const std::size_t take = std::min(buffer_.size() - length_, bytes.size());
        std::memcpy(buffer_.data() + length_, bytes.data(), take);
        length_ += take;
        bytes.remove_prefix(take);
        if (length_ == buffer_.size()) writeOut(write);
    }
}

void LineWriter::writeLine(std::string_view text, const Write& write) {
    put(text, write);
    put("\r\n", write);
}

void LineWriter::writeLines(const std::vector<std::string>& lines, const Write& write) {
    std::string text(buffer_.data(), length_);
    for (const std::string& line : lines) {
        text += line;
        text += "\r\n";
    }
    length_ = 0;
    if (!text.empty()) write(text.data(), text.size());
}

void LineWriter::writeOut(const Write& write) {
    if (length_ == 0) return;
    const std::size_t size = length_;
    length_ = 0;
    write(buffer_.data(), size);
}

}  // namespace marvane
