/*
 * Lists albums and playlists to choose from. ReadAlbumItems reads the album rows with one
 * statement and the artist links of all albums with a second. It groups the links by AlbumID in a
 * hash and joins each album's names and roles into its Artist text. ReadPlaylistItems reads the
 * playlists of type below 2 and leaves Artist and Year empty.
 */
#include "catalogue/CatalogueItems.h"

#include "catalogue/ZEMsql.h"
#include "dao/DAO.h"
#include "util/ZEMfunctions.h"

#include <QHash>
#include <QStringList>

namespace {

QString textOf(const DAORecordset& rs, const QString& column) { return VariantToText(rs.GetCollect(column).toVariant()); }

struct ArtistRows {
    QStringList names;
    QStringList roles;
};

// The artist rows of every album in the order the link table holds them,
// which is the order the album loader's per-album statement gives them in.
QHash<int, ArtistRows> readAlbumArtistRows(DAODatabase& db) {
    // The LEFT JOIN keeps a link that has no matching role as a row whose role cell is null, while
    // the INNER JOIN drops a link whose person row is missing.
    const auto rs = db.OpenRecordset(QStringLiteral(
        "SELECT ArtistAlbumLink.AlbumID, ArtistPerson.Name, ArtistRole.ArtistRole FROM (ArtistAlbumLink "
        "INNER JOIN ArtistPerson ON ArtistAlbumLink.ArtistPersonID = ArtistPerson.ArtistPersonID) LEFT JOIN "
        "ArtistRole ON ArtistAlbumLink.RoleID = ArtistRole.ArtistRoleID;"));
    QHash<int, ArtistRows> rows;
    for (; !rs->GetEOF(); rs->MoveNext()) {
        // operator[] inserts an empty entry on an album's first row, so names and roles grow
        // together and stay index-aligned: the role at position i belongs to the name at i.
        ArtistRows& album = rows[rs->GetCollect(QStringLiteral("AlbumID")).toInt()];
        album.names << textOf(*rs, QStringLiteral("Name"));
        album.roles << textOf(*rs, QStringLiteral("ArtistRole"));
    }
    return rows;
}

}  // namespace

std::vector<TCatalogueItem> ReadAlbumItems(DAODatabase& CATdatabase) {
    CATdatabase.ForgetTablesIfChanged();
    const auto rs = CATdatabase.OpenRecordset(
        QStringLiteral("SELECT AlbumID, Title, Released FROM Album ORDER BY AlbumID;"));
    const QHash<int, ArtistRows> artists = readAlbumArtistRows(CATdatabase);
    std::vector<TCatalogueItem> items;
    items.reserve(size_t(rs->GetRecordCount()));
    for (; !rs->GetEOF(); rs->MoveNext()) {
        TCatalogueItem item;
        item.ID = rs->GetCollect(QStringLiteral("AlbumID")).toInt();
        item.Title = textOf(*rs, QStringLiteral("Title"));
        // Keeps the first four characters, so a Released text of 1999-05-01 gives 1999; a shorter
        // text is kept whole.
        item.Year = textOf(*rs, QStringLiteral("Released")).left(4);
        const auto credited = artists.constFind(item.ID);
        // An album with no artist links keeps an empty Artist.
        if (credited != artists.constEnd())
            item.Artist = JoinArtistsByRoles(credited->names, credited->roles, QStringLiteral(",&"));
        items.push_back(std::move(item));
    }
    return items;
}

std::vector<TCatalogueItem> ReadPlaylistItems(DAODatabase& CATdatabase) {
    CATdatabase.ForgetTablesIfChanged();
    const auto rs = CATdatabase.OpenRecordset(
        QStringLiteral("SELECT PlaylistID, Name FROM Playlist WHERE (Playlist.PlaylistType < 2) ORDER BY PlaylistID;"));
    std::vector<TCatalogueItem> items;
    items.reserve(size_t(rs->GetRecordCount()));
    for (; !rs->GetEOF(); rs->MoveNext())
        items.push_back({rs->GetCollect(QStringLiteral("PlaylistID")).toInt(), textOf(*rs, QStringLiteral("Name")),
                         QString(), QString()});
    return items;
}
