#pragma once
// A set of strings for the checks made once per playlist line. Each key keeps
// its hash, so a lookup compares hashes before it compares the strings: the
// lines of a run are long paths of equal length that share their folders, and
// comparing those text to text on every probe was most of the cost of a check.

#include <QHash>
#include <QSet>
#include <QString>

class TStringSet {
public:
    bool contains(const QString& s) const { return keys_.contains(Key{s, qHash(s)}); }
    // False when the string was there already.
    bool insert(const QString& s) {
        const qsizetype before = keys_.size();
        keys_.insert(Key{s, qHash(s)});
        return keys_.size() != before;
    }
    void clear() { keys_.clear(); }

private:
    struct Key {
        QString text;
        size_t hash;
        bool operator==(const Key& other) const { return hash == other.hash && text == other.text; }
    };
    friend size_t qHash(const Key& key, size_t seed) noexcept { return key.hash ^ seed; }
    QSet<Key> keys_;
};
