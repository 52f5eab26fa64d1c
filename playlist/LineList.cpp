/*
 * Keeps lines as front-coded entries in large byte blocks: append stores only what follows the
 * part a line shares with last_, space finds room for those bytes, and rebuild applies one entry
 * to the line before it. at replays from the nearest whole line, while the iterator keeps its
 * current line and applies one entry per step.
 */
#include "playlist/LineList.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace {

constexpr qsizetype kBlockBytes = 1 << 20;
// Lines rebuilt at most to reach any one line.
constexpr qsizetype kWholeEvery = 8;

// The count of leading UTF-16 units both lines have in common: "a/b/x.mp3" and "a/b/y.mp3" give 4.
qsizetype sharedLength(const QString& a, const QString& b) {
    const qsizetype n = std::min(a.size(), b.size());
    qsizetype i = 0;
    while (i < n && a.at(i) == b.at(i))
        ++i;
    return i;
}

}  // namespace

// A whole line has shared 0, so the truncate empties `line`; any other entry needs `line` to hold
// exactly the line before it.
void TLineList::rebuild(QString& line, const Entry& entry) const {
    line.truncate(entry.shared);
    const char* bytes = blocks_[entry.block].get() + entry.offset;
    if (!entry.wide) {
        line.append(QLatin1StringView(bytes, entry.length));
        return;
    }
    const qsizetype start = line.size();
    line.resize(start + entry.length);
    std::memcpy(line.data() + start, bytes, size_t(entry.length) * sizeof(char16_t));
}

QString TLineList::at(qsizetype i) const {
    assert(i >= 0 && i < size());
    QString line;
    // Starts at the whole line at or before i: at(11) rebuilds entries 8, 9, 10 and 11.
    for (qsizetype j = i - i % kWholeEvery; j <= i; ++j)
        rebuild(line, entries_[size_t(j)]);
    return line;
}

// Room for a line's bytes: the rest of the last block, or a new block (of
// the line's own size when it is larger than a block).
char* TLineList::space(qsizetype bytes, Entry& entry) {
    // With 500 bytes left, a 1,000-byte rest opens a fresh 1 MiB block and those 500 bytes stay
    // unused; a 3 MiB rest gets a block of exactly 3 MiB.
    if (blocks_.empty() || bytes > blockSize_ - blockUsed_) {
        blockSize_ = std::max(bytes, kBlockBytes);
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(size_t(blockSize_)));
        blockUsed_ = 0;
    }
    assert(blocks_.size() <= UINT32_MAX && blockUsed_ <= qsizetype(UINT32_MAX));
    entry.block = std::uint32_t(blocks_.size() - 1);
    entry.offset = std::uint32_t(blockUsed_);
    blockUsed_ += bytes;
    return blocks_.back().get() + entry.offset;
}

void TLineList::append(const QString& line) {
    const qsizetype shared = size() % kWholeEvery == 0 ? 0 : sharedLength(last_, line);
    const QStringView rest = QStringView(line).mid(shared);
    assert(shared < (qsizetype(1) << 31) && rest.size() <= qsizetype(UINT32_MAX));
    Entry entry{};
    entry.shared = std::uint32_t(shared);
    entry.length = std::uint32_t(rest.size());
    // One unit above 0xFF stores the whole rest as two bytes a unit; "é" (0xE9) still takes one.
    entry.wide = std::any_of(rest.begin(), rest.end(), [](QChar c) { return c.unicode() > 0xFF; });
    char* bytes = space(rest.size() * (entry.wide ? 2 : 1), entry);
    if (entry.wide)
        std::memcpy(bytes, rest.utf16(), size_t(rest.size()) * sizeof(char16_t));
    else
        for (const QChar c : rest) *bytes++ = char(c.unicode());
    entries_.push_back(entry);
    last_ = line;
}

void TLineList::clear() {
    std::deque<Entry>().swap(entries_);
    std::vector<std::unique_ptr<char[]>>().swap(blocks_);
    blockSize_ = blockUsed_ = 0;
    last_.clear();
}

QStringList TLineList::toList() const {
    QStringList lines;
    lines.reserve(size());
    for (const QString& line : *this) lines << line;
    return lines;
}

TLineList::const_iterator::const_iterator(const TLineList* list, qsizetype index) : list_(list), index_(index) {
    if (index_ < list_->size())
        line_ = list_->at(index_);
}

TLineList::const_iterator& TLineList::const_iterator::operator++() {
    if (++index_ < list_->size())
        list_->rebuild(line_, list_->entries_[size_t(index_)]);
    return *this;
}
