#pragma once
// Named queries kept in the settings, each with what its playlists need
// beside the query: order, group field and folder. They are values of the
// "Queries" section, one for each name, so a name may hold any character.

#include "platform/RegistryIniFile.h"

#include <QList>
#include <QString>

struct TSavedQuery {
    QString Name;   // also the playlist's name (before each value, when grouped)
    QString Query;
    QString Order;
    QString GroupBy;
    QString Folder;  // "": the folder the run is given
    bool operator==(const TSavedQuery&) const = default;
};

// In the order of their names, any case.
QList<TSavedQuery> ReadSavedQueries(const platform::RegistryIniFile& ini);
// The saved query of that name (any case); false when there is none.
bool FindSavedQuery(const platform::RegistryIniFile& ini, const QString& name, TSavedQuery& found);
// Adds the query, or replaces the one of its name; false when the settings cannot be written.
bool SaveQuery(platform::RegistryIniFile& ini, const TSavedQuery& query);
bool DeleteSavedQuery(platform::RegistryIniFile& ini, const QString& name);
