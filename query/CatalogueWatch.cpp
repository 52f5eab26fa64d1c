/*
 * Compares stat snapshots of one path. Poll takes a new snapshot each call and reports true only
 * when two polls in a row agree and differ from the snapshot last reported.
 */
#include "query/CatalogueWatch.h"

#include <QFile>

namespace {

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

}  // namespace

bool TCatalogueWatch::Stamp::operator==(const Stamp& o) const {
    return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
           sameTime(modified, o.modified) && sameTime(changed, o.changed);
}

TCatalogueWatch::TCatalogueWatch(const QString& path) : path_(path), handled_(stampNow()), last_(handled_) {}

TCatalogueWatch::Stamp TCatalogueWatch::stampNow() const {
    struct stat st {};
    if (::stat(QFile::encodeName(path_).constData(), &st) != 0)
        return Stamp();
    return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

// Example: a file rewritten between polls 1 and 2 makes poll 2 false because it has not settled
// yet. Poll 3 is true, and poll 4 is false.
bool TCatalogueWatch::Poll() {
    const Stamp now = stampNow();
    const bool settled = now == last_;
    last_ = now;
    if (now == handled_ || !settled)
        return false;
    handled_ = now;
    return now.exists;  // a file that is gone is taken when it is back
}
