/*
 * Holds the base writer's encoding, which gives UTF-8 whatever encoding or mark is asked for, and
 * the choice of writer for a format.
 */
#include "playlist/PlaylistWriter.h"

QByteArray TPlaylistWriter::Encode(const QString& text, TOutputEncoding, bool) const {
    return EncodeText(text, TOutputEncoding::Utf8);
}

std::unique_ptr<TPlaylistWriter> WriterFor(TPlaylistFormat format) {
    switch (format) {
    case TPlaylistFormat::M3u: return std::make_unique<TM3uWriter>();
    case TPlaylistFormat::ExtM3u: return std::make_unique<TExtM3uWriter>();
    case TPlaylistFormat::M3u8: return std::make_unique<TM3u8Writer>();
    case TPlaylistFormat::Pls: return std::make_unique<TPlsWriter>();
    case TPlaylistFormat::Xspf: return std::make_unique<TXspfWriter>();
    }
    // A format value outside the listed cases falls back to plain M3U.
    return std::make_unique<TM3uWriter>();
}
