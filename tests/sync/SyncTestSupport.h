#pragma once
// What the sync tests share: a generated catalogue with its audio files, a
// FAT image read and written through mtools, a look at a target folder, and
// one sync of groups made by the test.

#include "sync/DeviceSync.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <ostream>

namespace zemtest {
class ScopedHome;
}

namespace synctest {

struct Catalogue {
    QString file;
    QString music;
};
// A catalogue of `albums` albums (and its playlists) with its audio files,
// the host's audio folder set in the settings of the test's home.
Catalogue MakeCatalogue(const zemtest::ScopedHome& home, int albums, int seed = 41);

// Every file below `folder` (hidden ones too) by its path there, with its
// size and modification time: what a sync that writes nothing leaves alone.
QMap<QString, QString> TreeState(const QString& folder);

// The lines of a playlist at the target's top that name files.
QStringList PlaylistLines(const QString& playlist);

// One sync of the groups onto the options' target, planned against the
// target's manifest, as the command line and the window run it after reading
// the catalogue.
TSyncOutcome SyncOnce(const QList<TSyncGroup>& groups, const TSyncOptions& options, TRunReporter& reporter);

// A FAT32 image made with mkfs.fat, written and listed with mtools.
class FatImage {
public:
    explicit FatImage(const QString& path);
    // Copies a small file to `path` (folders made first); whether mtools
    // took it and lists it back under exactly that path.
    bool TakesExactly(const QString& path);

private:
    QString image_;
    QString listing();
};

}  // namespace synctest

// Paths and texts in the failure messages of the sync tests.
inline std::ostream& operator<<(std::ostream& os, const QString& text) { return os << text.toStdString(); }
