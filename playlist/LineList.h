#pragma once
// The lines of a playlist being built, kept small: a whole catalogue's
// playlist holds hundreds of thousands of paths. A line keeps only what
// differs from the line before it (the lines of an album share its folder),
// and text within Latin-1 takes a byte a character. Every few lines one is
// kept whole, so any line is rebuilt from at most that many.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

class TLineList {
public:
    qsizetype size() const { return qsizetype(entries_.size()); }
    bool isEmpty() const { return entries_.empty(); }
    QString at(qsizetype i) const;
    void append(const QString& line);
    TLineList& operator<<(const QString& line) {
        append(line);
        return *this;
    }
    // Gives back all memory.
    void clear();
    QStringList toList() const;

    // Reads the lines in order, rebuilding each from the one before.
    class const_iterator {
    public:
        const_iterator(const TLineList* list, qsizetype index);
        const QString& operator*() const { return line_; }
        const_iterator& operator++();
        bool operator!=(const const_iterator& other) const { return index_ != other.index_; }

    private:
        const TLineList* list_;
        qsizetype index_;
        QString line_;
    };
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }

private:
    struct Entry {
        std::uint32_t block;
        std::uint32_t offset;
        std::uint32_t length;       // UTF-16 units after the shared part
        std::uint32_t shared : 31;  // units taken from the line before
        std::uint32_t wide : 1;     // the rest is kept as UTF-16, else as Latin-1
    };
    // Sets `line` from the line before it (or from nothing, for a line kept whole).
    void rebuild(QString& line, const Entry& entry) const;
    char* space(qsizetype bytes, Entry& entry);

    std::deque<Entry> entries_;
    std::vector<std::unique_ptr<char[]>> blocks_;
    qsizetype blockSize_ = 0;  // of the last block
    qsizetype blockUsed_ = 0;  // bytes of the last block holding lines
    QString last_;             // the line appended last
};
