/*
 * Detects lines that are equal after case folding with an open-addressing table: each slot holds a
 * 32-bit hash and a 1-based index into the caller's line list, with 0 marking it free. insert
 * probes linearly from the hash's low bits and refuses a line whose recorded twin folds to the
 * same text, so the list passed in must stay the one the indices refer to.
 */
#include "playlist/FoldedLineIndex.h"

#include <QHash>

#include <algorithm>
#include <cassert>

namespace {

// 32 bits of the folded line's hash: its slot in the table is taken from
// the low bits, the rest tells it from the other lines meeting there.
std::uint32_t hashOf(QStringView folded) {
    const quint64 hash = qHash(folded, 0);
    return std::uint32_t(hash >> 32) ^ std::uint32_t(hash);
}

}  // namespace

QStringView TFoldedLineIndex::Folded(const QString& line, QString& scratch) {
    bool upper = false;
    for (const QChar c : line) {
        // Any non-ASCII character takes the full Unicode fold. Pure ASCII is lowered by hand, or
        // returned as it is when it has no capitals, and then scratch is left untouched.
        if (c.unicode() >= 0x80) {
            scratch = line.toCaseFolded();
            return scratch;
        }
        upper = upper || (c >= u'A' && c <= u'Z');
    }
    if (!upper)
        return line;
    scratch.resize(line.size());
    QChar* out = scratch.data();
    for (const QChar c : line)
        *out++ = c >= u'A' && c <= u'Z' ? QChar(c.unicode() + (u'a' - u'A')) : c;
    return scratch;
}

bool TFoldedLineIndex::insert(const TLineList& lines, const QString& line, qsizetype index) {
    assert(index >= 0 && index < qsizetype(UINT32_MAX));
    // Grows before an insert would pass three quarters full; an empty table grows to 64 slots on
    // its first insert, and the 49th line doubles it to 128.
    if (size_t(size_ + 1) * 4 > slots_.size() * 3)
        grow();
    const QStringView folded = Folded(line, folded_);
    const std::uint32_t hash = hashOf(folded);
    const size_t mask = slots_.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        Slot& slot = slots_[at];
        if (slot.entry == 0) {
            slot = {hash, std::uint32_t(index + 1)};
            ++size_;
            return true;
        }
        if (slot.hash != hash)
            continue;
        const QString recorded = lines.at(slot.entry - 1);
        if (Folded(recorded, other_) == folded)
            return false;
    }
}

void TFoldedLineIndex::clear() {
    std::vector<Slot>().swap(slots_);
    size_ = 0;
}

void TFoldedLineIndex::grow() {
    std::vector<Slot> old(std::max<size_t>(slots_.size() * 2, 64));
    old.swap(slots_);
    const size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.entry == 0)
            continue;
        size_t at = slot.hash & mask;
        while (slots_[at].entry != 0)
            at = (at + 1) & mask;
        slots_[at] = slot;
    }
}
