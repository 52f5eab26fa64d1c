#pragma once
// Names on the device: the audio tree's paths from a name template, made
// safe for FAT32 and exFAT, cut to the path limit, and kept apart where
// they would clash in a file system that ignores case. The playlists' lines
// are these same paths, so a line names exactly the file that was written.

#include "catalogue/TrackDetails.h"

#include <QHash>
#include <QString>

struct TSyncNameRules {
    bool AsciiFold = false;  // names folded to ASCII (é -> e) for readers that know no other characters
    // Characters (UTF-16 units, as FAT counts them) a path below the target
    // may have, separators included; FAT's 255 per name holds anyway.
    int MaxPathChars = kDefaultMaxPathChars;
    // What Windows can open below a drive's root (260 less "X:\" and the end).
    static constexpr int kDefaultMaxPathChars = 256;
};

// The default tree: Artist/Album/NN Title.ext.
extern const QString kDefaultSyncTemplate;
// "{artist}", "{album}", "{year}", "{disc}", "{track}" (two digits), "{title}".
QStringList SyncTemplateFields();

// One folder or file name as FAT32 and exFAT take it: Unicode NFC;
// < > : " / \ | ? * and control characters become "_"; blanks at either end
// and dots at the end go; a name of DOS devices (CON, NUL, COM1, ...), with
// or without extension, gets "_" in front; an empty name is "_"; at most 255
// units (FAT's limit) and 255 UTF-8 bytes (what Linux hands to programs), cut
// at a character boundary.
QString FatSafeName(const QString& name, bool asciiFold = false);

// Cuts text to at most `units` UTF-16 units, never inside a surrogate pair or
// between a character and its combining marks.
QString CutToUnits(const QString& text, qsizetype units);

// The path below the target for a track: the template filled and split at
// "/", each part made safe, the source's extension added (lower case), and
// the whole cut to the rules' limit (the file's stem first, then the
// longest folder names).
QString SyncTrackPath(const QString& nameTemplate, const TTrackDetails& track, const QString& extension,
                      const TSyncNameRules& rules);
// A playlist's file name at the target's top.
QString SyncPlaylistName(const QString& name, const QString& extension, const TSyncNameRules& rules);

// Hands out paths that stay apart where case does not count: a folder keeps
// the spelling it was first given (so "ABBA/" and "Abba/" are one folder,
// named one way in files and lines alike), and a file whose path another
// source took gets " (2)", " (3)", ... before its extension.
class TSyncNamer {
public:
    explicit TSyncNamer(const TSyncNameRules& rules) : rules_(rules) {}
    // The path for `source`; the same source always gets the same path.
    QString Assign(const QString& wanted, const QString& source);
    // Marks a path as taken by something that is not a source (a playlist, the manifest).
    void Reserve(const QString& path);

private:
    QString canonicalFolders(const QString& path);
    QHash<QString, QString> folders_;  // case-folded folder path -> its spelling
    QHash<QString, QString> spelled_;  // a folder path as asked for -> its spelling
    QHash<QString, QString> taken_;    // case-folded path -> the source holding it
    QHash<QString, QString> bySource_;
    TSyncNameRules rules_;
};
