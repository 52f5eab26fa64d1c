#pragma once
// One class per playlist format behind one small interface: the run hands a
// writer the playlist's entries and gets the file's text; reading a file back
// gives the entries again (for appending to an existing playlist).

#include "playlist/PlaylistEntry.h"
#include "playlist/PlaylistFormat.h"

#include <QByteArray>

#include <memory>

class TPlaylistWriter {
public:
    virtual ~TPlaylistWriter() = default;
    // The file's text, every line ended by `lineEnd`.
    virtual QString Text(const TPlaylistDocument& playlist, const QString& lineEnd) const = 0;
    // The entries of a file this writer wrote (or a reader of the format would take).
    virtual QList<TPlaylistEntry> Read(const QString& text) const = 0;
    // The file's bytes in the chosen encoding; formats that declare their own
    // (M3U8, PLS, XSPF) are always UTF-8 without a mark.
    virtual QByteArray Encode(const QString& text, TOutputEncoding encoding, bool byteOrderMark) const;
};

std::unique_ptr<TPlaylistWriter> WriterFor(TPlaylistFormat format);

// Plain M3U: one line per entry, nothing else (the designed output).
class TM3uWriter : public TPlaylistWriter {
public:
    QString Text(const TPlaylistDocument& playlist, const QString& lineEnd) const override;
    QList<TPlaylistEntry> Read(const QString& text) const override;
    QByteArray Encode(const QString& text, TOutputEncoding encoding, bool byteOrderMark) const override;
    // The lines, each with its end.
    static QString LinesText(const QStringList& lines, const QString& lineEnd);
};

// Extended M3U: #EXTM3U, #PLAYLIST, and #EXTINF with the album's tags before each entry.
class TExtM3uWriter : public TPlaylistWriter {
public:
    QString Text(const TPlaylistDocument& playlist, const QString& lineEnd) const override;
    QList<TPlaylistEntry> Read(const QString& text) const override;
    QByteArray Encode(const QString& text, TOutputEncoding encoding, bool byteOrderMark) const override;
};

// M3U8: extended M3U, always UTF-8 without a byte-order mark.
class TM3u8Writer : public TExtM3uWriter {
public:
    QByteArray Encode(const QString& text, TOutputEncoding encoding, bool byteOrderMark) const override;
};

// PLS version 2.
class TPlsWriter : public TPlaylistWriter {
public:
    QString Text(const TPlaylistDocument& playlist, const QString& lineEnd) const override;
    QList<TPlaylistEntry> Read(const QString& text) const override;
};

// XSPF version 1; lines become file:// or relative URIs.
class TXspfWriter : public TPlaylistWriter {
public:
    QString Text(const TPlaylistDocument& playlist, const QString& lineEnd) const override;
    QList<TPlaylistEntry> Read(const QString& text) const override;
    // The URI of a line: a full path becomes a percent-encoded file:// URI,
    // anything else a relative URI; a line that is a URI stays as it is.
    static QString LocationOf(const QString& line);
    static QString LineOf(const QString& location);
};
