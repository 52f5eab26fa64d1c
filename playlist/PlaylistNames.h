#pragma once
// Playlist file names from a template, made safe for the target's file
// system, and the ASCII folding that some readers need.

#include <QString>
#include <QStringList>

struct TNameFields {
    QString Artist;
    QString Title;
    QString Year;
    int AlbumID = 0;
    QString Playlist;  // the name the run was given (file-name box, --name)
};

// Replaces each of `names` (any case) in `text` by the value at its index, in
// one pass, so a value that looks like a field stays as it is.
QString FillTemplateFields(const QString& text, const QStringList& names, const QStringList& values);

// Fills "{artist}", "{title}", "{year}", "{albumid}" and "{playlist}".
QString ExpandNameTemplate(const QString& nameTemplate, const TNameFields& fields);
QStringList NameTemplateFields();

// A name the target takes: Unicode NFC; "/" and NUL become "_" (and with
// `windowsRules` also \ : * ? " < > |, control characters and trailing dots
// and spaces, which FAT and NTFS refuse); "." and ".." are not names; cut so
// that name and `extension` fit in 255 UTF-8 bytes, at a character boundary.
QString SafePlaylistName(const QString& name, const QString& extension, bool windowsRules);

// Cuts a name so that it and the extension fit in 255 UTF-8 bytes, never
// inside a character (a surrogate pair or a base with its combining marks).
QString CutToFileNameLimit(const QString& name, const QString& extension);

// Latin letters without their accents (é -> e, ß -> ss, Æ -> AE); other
// characters outside ASCII become "_".
QString AsciiFolded(const QString& text);
