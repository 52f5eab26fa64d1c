/*
 * Saved queries are stored as compact JSON values under the settings' "Queries" section, keyed by
 * name. Reading lists the section's value names through the hive, decodes each value and sorts by
 * name ignoring case. Finding, saving and deleting all go through that sorted list, so a name
 * matches in any case.
 */
#include "query/SavedQueries.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

const QString kSection = QStringLiteral("Queries");

// The name is not written into the JSON because it is already the value's key; decoded takes it
// back from the key.
QString encoded(const TSavedQuery& q) {
    const QJsonObject o{{QStringLiteral("query"), q.Query},
                        {QStringLiteral("order"), q.Order},
                        {QStringLiteral("groupBy"), q.GroupBy},
                        {QStringLiteral("folder"), q.Folder}};
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// A value that is no saved query (written by hand, damaged) is passed over.
bool decoded(const QString& name, const QString& text, TSavedQuery& q) {
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject())
        return false;
    const QJsonObject o = doc.object();
    q.Name = name;
    q.Query = o.value(QStringLiteral("query")).toString();
    q.Order = o.value(QStringLiteral("order")).toString();
    q.GroupBy = o.value(QStringLiteral("groupBy")).toString();
    q.Folder = o.value(QStringLiteral("folder")).toString();
    // A value that parses but holds an empty query counts as undecodable and is dropped from every
    // list.
    return !q.Query.isEmpty();
}

// The hive lists value names by full key path, so the section name is joined to the file's own key
// with a backslash.
QString sectionKey(const platform::RegistryIniFile& ini) { return ini.key() + QLatin1Char('\\') + kSection; }

}  // namespace

QList<TSavedQuery> ReadSavedQueries(const platform::RegistryIniFile& ini) {
    QList<TSavedQuery> queries;
    for (const QString& name : ini.hive().valueNames(sectionKey(ini))) {
        TSavedQuery q;
        if (decoded(name, ini.ReadString(kSection, name, QString()), q))
            queries << q;
    }
    std::sort(queries.begin(), queries.end(), [](const TSavedQuery& a, const TSavedQuery& b) {
        return a.Name.compare(b.Name, Qt::CaseInsensitive) < 0;
    });
    return queries;
}

bool FindSavedQuery(const platform::RegistryIniFile& ini, const QString& name, TSavedQuery& found) {
    for (const TSavedQuery& q : ReadSavedQueries(ini)) {
        // The first case-insensitive match in sorted order wins, and its stored spelling is
        // returned in found.Name.
        if (q.Name.compare(name, Qt::CaseInsensitive) == 0) {
            found = q;
            return true;
        }
    }
    return false;
}

bool SaveQuery(platform::RegistryIniFile& ini, const TSavedQuery& query) {
    TSavedQuery old;
    // One name in any case: the new query takes the old one's place.
    if (FindSavedQuery(ini, query.Name, old) && old.Name != query.Name && !DeleteSavedQuery(ini, old.Name))
        return false;
    return ini.WriteString(kSection, query.Name, encoded(query));
}

bool DeleteSavedQuery(platform::RegistryIniFile& ini, const QString& name) {
    TSavedQuery found;
    // A name that is not saved counts as deleted. Otherwise the key is deleted under its stored
    // spelling, which may differ in case from the name given.
    return !FindSavedQuery(ini, name, found) || ini.DeleteKey(kSection, found.Name);
}
