#pragma once
// The duplicate check of a playlist's lines: lines are the same when they
// match ignoring case. The set keeps no copy of a line, only a hash of its
// case-folded text and its index in the caller's list; a line is folded
// again when its hash meets another's. For a whole catalogue's playlist a
// folded copy of every line would cost half as much again as the lines.

#include "playlist/LineList.h"

#include <QString>

#include <cstdint>
#include <vector>

class TFoldedLineIndex {
public:
    // Records that lines[index] is `line` unless a line of `lines` already
    // recorded matches it ignoring case; false then.
    bool insert(const TLineList& lines, const QString& line, qsizetype index);
    void clear();
    qsizetype size() const { return size_; }

    // The line as the check compares it: A-Z become a-z; a line beyond
    // ASCII gets the general case folding. A view of the line itself, or of
    // `scratch` holding its folded form.
    static QStringView Folded(const QString& line, QString& scratch);

private:
    struct Slot {
        std::uint32_t hash = 0;   // of the line's folded form
        std::uint32_t entry = 0;  // the line's index + 1; 0 for a free slot
    };
    // Twice the slots, each line where its hash puts it.
    void grow();
    std::vector<Slot> slots_;
    qsizetype size_ = 0;
    QString folded_;  // the new line's folded form
    QString other_;   // a recorded line's folded form, while comparing
};
