#pragma once
// Notices that the catalogue file changed, for playlists kept fresh: asked
// at intervals, it answers yes once the file differs from the state last
// answered for and stayed so since the last time it was asked (a file being
// written is taken when it is done). A replaced file is another inode; a file
// written in place has another size or time.

#include <QString>

#include <sys/stat.h>

class TCatalogueWatch {
public:
    // The file as it is now counts as handled.
    explicit TCatalogueWatch(const QString& path);
    bool Poll();
    const QString& Path() const { return path_; }

private:
    struct Stamp {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified{}, changed{};
        bool operator==(const Stamp& o) const;
    };
    Stamp stampNow() const;
    QString path_;
    Stamp handled_, last_;
};
