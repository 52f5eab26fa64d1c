#pragma once
// The record a sync keeps in its target of what it wrote there: one small
// file at the target's top, always replaced whole. Only what is recorded
// here is ever replaced or removed by a later sync; everything else on the
// device is the user's.
//
// A file is recorded as "pending" before it is written, and as written once
// it is there. A sync killed in between leaves a pending entry: the file is
// then whole or absent (it is given its name only when complete), and the
// next sync sees which.

#include <QByteArray>
#include <QMap>
#include <QString>

struct TSyncFileRecord {
    QString Source;          // the local source file ("" for a playlist)
    qint64 SourceSize = -1;
    qint64 SourceTime = 0;   // modification time, ms since the epoch
    QString Conversion;      // how it was converted ("" when copied)
    qint64 Size = -1;        // the file on the target as written
    qint64 Time = 0;         // its modification time there, ms since the epoch
    bool Pending = false;    // about to be written; not yet known to be there
    bool operator==(const TSyncFileRecord&) const = default;
};

class TSyncManifest {
public:
    static const QString kFileName;  // ".zemlisto-sync.json"

    // Reads the target's manifest; an absent one is empty. False with the
    // reason when one is there but cannot be read or is not one of ours
    // (the sync then stops rather than take the device's files for the user's).
    bool Load(const QString& target, QString& error);
    // Replaces the manifest whole (a part file renamed over it).
    bool Save(const QString& target, QString& error) const;

    bool Existed() const { return existed_; }
    // By path below the target, with "/" separators.
    QMap<QString, TSyncFileRecord> Files;

    QByteArray Bytes() const;
    bool Parse(const QByteArray& bytes);

private:
    bool existed_ = false;
};

// The modification time of a file as recorded (ms), and whether a file on
// the target still is what the sync wrote: same size, and a time that
// differs by no more than FAT's two seconds or by whole quarter-hours (FAT
// keeps local time, so another time zone shifts every file at once).
qint64 FileTimeMs(const QString& path);
bool StillAsWritten(const TSyncFileRecord& record, qint64 size, qint64 timeMs);
