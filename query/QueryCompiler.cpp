// Statements from parsed queries. Every statement text comes from the field
// list and the fixed pieces here; the query's values go to parameters.
#include "query/QueryLanguage.h"

#include <algorithm>
#include <cassert>

namespace query {

namespace {

// Sets of owners joined into one, at most (the engine takes a few hundred).
constexpr qsizetype kMaxOwnerSets = 100;

const QString kFrom = QStringLiteral(" FROM Track INNER JOIN Album ON Track.AlbumID = Album.AlbumID");

// The pattern of the texts that start with `prefix`.
QString globPrefix(const QString& prefix) {
    QString pattern;
    for (const QChar c : prefix) {
        if (c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('['))
            pattern += QLatin1Char('[') + c + QLatin1Char(']');
        else
            pattern += c;
    }
    return pattern + QLatin1Char('*');
}

class Compiler {
public:
    QList<QVariant> parameters;

    QString condition(const Node& node) {
        switch (node.kind) {
        case Node::Kind::And: return allOf(node);
        case Node::Kind::Or: return anyOf(node);
        case Node::Kind::Not: return QStringLiteral("(NOT ") + condition(*node.children.front()) + QLatin1Char(')');
        case Node::Kind::Compare: return comparison(node);
        }
        return QString();
    }

private:
    QString allOf(const Node& node) {
        QStringList terms;
        for (const auto& child : node.children) terms << condition(*child);
        return halved(terms, QStringLiteral(" AND "), 0, terms.size());
    }

    // People comparisons among the operands that find tracks (or albums)
    // through their people become one set, found once: each compared alone
    // would be a set of its own, every one walked for each track.
    QString anyOf(const Node& node) {
        QStringList terms;
        std::vector<bool> done(node.children.size(), false);
        for (size_t i = 0; i < node.children.size(); ++i) {
            if (done[i])
                continue;
            const Node& first = *node.children[i];
            if (!findsOwners(first)) {
                terms << condition(first);
                continue;
            }
            QStringList owners;
            for (size_t j = i; j < node.children.size() && owners.size() < kMaxOwnerSets; ++j) {
                const Node& other = *node.children[j];
                if (!done[j] && findsOwners(other) &&
                    qstrcmp(other.field->expression, first.field->expression) == 0) {
                    owners << ownersOf(other);
                    done[j] = true;
                }
            }
            terms << QStringLiteral("(%1 IN (%2))")
                         .arg(QLatin1String(first.field->expression), owners.join(QStringLiteral(" UNION ALL ")));
        }
        return halved(terms, QStringLiteral(" OR "), 0, terms.size());
    }

    // The terms (made in the order they stand, so the parameters follow the
    // ? marks) halved, so a long chain nests only as deep as its logarithm.
    static QString halved(const QStringList& terms, const QString& op, qsizetype from, qsizetype to) {
        assert(to > from);
        if (to - from == 1)
            return terms[from];
        const qsizetype middle = from + (to - from) / 2;
        return QLatin1Char('(') + halved(terms, op, from, middle) + op + halved(terms, op, middle, to) + QLatin1Char(')');
    }

    // A people comparison that holds for the owners of the people who pass.
    static bool findsOwners(const Node& n) {
        return n.kind == Node::Kind::Compare && n.field->kind == FieldKind::People && !(asksEmpty(n) && n.op == Op::Equal);
    }

    QString bind(const QVariant& v) {
        parameters << v;
        return QStringLiteral("?");
    }

    QString bindValue(const Value& v) {
        if (v.type == Value::Type::Number)
            return v.wholeNumber ? bind(QVariant(qint64(v.number))) : bind(QVariant(v.number));
        return bind(QVariant(v.text));
    }

    static bool asksEmpty(const Node& n) {
        return n.op != Op::Range && n.value.type == Value::Type::Text && n.value.text.isEmpty() &&
               (n.op == Op::Equal || n.op == Op::NotEqual);
    }

    QString comparison(const Node& n) {
        if (n.field->kind == FieldKind::People)
            return people(n);
        if (n.field->lookup)
            return lookedUp(n);
        const QString v = QLatin1String(n.field->expression);
        const QString present = presence(v, n.field->kind);
        if (asksEmpty(n))
            return n.op == Op::Equal ? QStringLiteral("(NOT ") + present + QLatin1Char(')') : present;
        // A number worked out of a column (a year from the release text) is
        // worked out once: its test is unknown, so 0, just when it is absent.
        if (n.field->kind != FieldKind::Text && v.startsWith(QLatin1Char('(')))
            return QStringLiteral("COALESCE(") + test(v, n) + QStringLiteral(", 0)");
        return QStringLiteral("(") + present + QStringLiteral(" AND ") + test(v, n) + QLatin1Char(')');
    }

    static QString presence(const QString& v, FieldKind kind) {
        return kind == FieldKind::Number || kind == FieldKind::YesNo ? QStringLiteral("(%1 IS NOT NULL)").arg(v)
                                                                     : QStringLiteral("(%1 IS NOT NULL AND %1 <> '')").arg(v);
    }

    // The IDs whose text passes are found once for the whole statement, not
    // looked up again for every track.
    QString lookedUp(const Node& n) {
        const Lookup& l = *n.field->lookup;
        const QString v = QStringLiteral("QueryLookup.") + QLatin1String(l.value);
        QString ids = QStringLiteral("SELECT QueryLookup.%1 FROM %2 AS QueryLookup WHERE ")
                          .arg(QLatin1String(l.key), QLatin1String(l.table)) +
                      presence(v, FieldKind::Text);
        if (!asksEmpty(n))
            ids += QStringLiteral(" AND ") + test(v, n);
        // A track or album without the ID has no value: COALESCE keeps that from being unknown.
        const QString holds = QStringLiteral("COALESCE(%1 IN (%2), 0)").arg(QLatin1String(l.id), ids);
        return asksEmpty(n) && n.op == Op::Equal ? QStringLiteral("(NOT ") + holds + QLatin1Char(')') : holds;
    }

    // Whether the linked people hold a name that passes (or, asked whether
    // the field is empty, whether they hold any name). The people who pass
    // are found once, then the tracks or albums they are linked to.
    QString people(const Node& n) {
        const QString holds = QStringLiteral("(%1 IN (%2))").arg(QLatin1String(n.field->expression), ownersOf(n));
        return asksEmpty(n) && n.op == Op::Equal ? QStringLiteral("(NOT ") + holds + QLatin1Char(')') : holds;
    }

    QString ownersOf(const Node& n) {
        const QString name = QStringLiteral("QueryPerson.Name");
        QString persons = QStringLiteral("SELECT QueryPerson.ArtistPersonID FROM ArtistPerson AS QueryPerson WHERE ") +
                          presence(name, FieldKind::Text);
        if (!asksEmpty(n))
            persons += QStringLiteral(" AND ") + test(name, n);
        // The links are found through their people's index, except when
        // every named person passes: walking the links is quicker then (the
        // unary + keeps the engine from the index).
        QString owners = QStringLiteral("SELECT QueryLink.%1 FROM %2 AS QueryLink WHERE %3QueryLink.ArtistPersonID IN (%4)")
                             .arg(QLatin1String(n.field->linkKey), QLatin1String(n.field->link),
                                  asksEmpty(n) ? QStringLiteral("+") : QString(), persons);
        if (n.field->roles)
            owners += QStringLiteral(" AND QueryLink.RoleID IN ") + QLatin1String(n.field->roles);
        return owners;
    }

    // The comparison of a value that is there.
    QString test(const QString& v, const Node& n) {
        switch (n.op) {
        case Op::Equal:
            if (n.value.type == Value::Type::YesNo)
                return v + (n.value.yes ? QStringLiteral(" <> 0") : QStringLiteral(" = 0"));
            return v + QStringLiteral(" = ") + bindValue(n.value);
        case Op::NotEqual:
            if (n.value.type == Value::Type::YesNo)
                return v + (n.value.yes ? QStringLiteral(" = 0") : QStringLiteral(" <> 0"));
            return v + QStringLiteral(" <> ") + bindValue(n.value);
        case Op::Less: return v + QStringLiteral(" < ") + bindValue(n.value);
        case Op::LessEqual: return v + QStringLiteral(" <= ") + bindValue(n.value);
        case Op::Greater: return v + QStringLiteral(" > ") + bindValue(n.value);
        case Op::GreaterEqual: return v + QStringLiteral(" >= ") + bindValue(n.value);
        case Op::Contains:
            // As LCase folds every script's letters, the same way as the value here.
            return QStringLiteral("ContainsAnyCase(") + v + QStringLiteral(", ") + bind(n.value.text.toLower()) +
                   QStringLiteral(") = 1");
        case Op::StartsWith:
            // GLOB compares characters exactly, as written; the value's own
            // wildcards are put in brackets, where they stand for themselves.
            return v + QStringLiteral(" GLOB ") + bind(globPrefix(n.value.text));
        case Op::Range: {
            const QString low = bindValue(n.value);
            return v + QStringLiteral(" BETWEEN ") + low + QStringLiteral(" AND ") + bindValue(n.high);
        }
        }
        return QString();
    }
};

// The expression a track's order or group is taken from; of people, the
// first name in character order.
QString valueOf(const Field& f) {
    if (f.kind != FieldKind::People)
        return QLatin1String(f.expression);
    return QStringLiteral("(SELECT min(QueryPerson.Name) FROM %1 AS QueryLink INNER JOIN ArtistPerson AS QueryPerson ON "
                          "QueryLink.ArtistPersonID = QueryPerson.ArtistPersonID WHERE QueryLink.%2 = %3%4 AND "
                          "QueryPerson.Name <> '')")
        .arg(QLatin1String(f.link), QLatin1String(f.linkKey), QLatin1String(f.expression),
             f.roles ? QStringLiteral(" AND QueryLink.RoleID IN ") + QLatin1String(f.roles) : QString());
}

bool namesAlbumField(const Node& node) {
    if (node.kind == Node::Kind::Compare)
        return QLatin1String(node.field->name).startsWith(QLatin1String("album."));
    return std::any_of(node.children.begin(), node.children.end(),
                       [](const std::unique_ptr<Node>& child) { return namesAlbumField(*child); });
}

QString orderBy(const QList<OrderKey>& keys) {
    QStringList terms;
    for (const OrderKey& key : keys) {
        const QString v = valueOf(*key.field);
        // Tracks without the value come last, rising or falling.
        terms << (key.field->kind == FieldKind::Text || key.field->kind == FieldKind::People
                      ? QStringLiteral("(COALESCE(%1, '') = '')").arg(v)
                      : QStringLiteral("(%1 IS NULL)").arg(v));
        terms << v + (key.descending ? QStringLiteral(" DESC") : QString());
    }
    terms << QStringLiteral("Album.AlbumID") << QStringLiteral("Track.DiscNo") << QStringLiteral("Track.[Index]")
          << QStringLiteral("Track.TrackID");
    return QStringLiteral(" ORDER BY ") + terms.join(QStringLiteral(", "));
}

}  // namespace

Statement TracksStatement(const Node& query, const QList<OrderKey>& order, const Field* group) {
    Compiler c;
    const QString where = c.condition(query);
    Statement s;
    if (!group) {
        s.sql = QStringLiteral("SELECT Track.TrackID, Track.AlbumID") + kFrom + QStringLiteral(" WHERE ") + where +
                orderBy(order);
    } else if (group->kind == FieldKind::People) {
        s.sql = QStringLiteral("SELECT Track.TrackID, Track.AlbumID, GroupPerson.Name AS GroupValue") + kFrom +
                QStringLiteral(" INNER JOIN %1 AS GroupLink ON GroupLink.%2 = %3 INNER JOIN ArtistPerson AS GroupPerson "
                               "ON GroupLink.ArtistPersonID = GroupPerson.ArtistPersonID WHERE GroupPerson.Name <> '' AND ")
                    .arg(QLatin1String(group->link), QLatin1String(group->linkKey), QLatin1String(group->expression)) +
                (group->roles ? QStringLiteral("GroupLink.RoleID IN ") + QLatin1String(group->roles) + QStringLiteral(" AND ")
                              : QString()) +
                where + orderBy(order);
    } else {
        const QString v = QLatin1String(group->expression);
        s.sql = QStringLiteral("SELECT Track.TrackID, Track.AlbumID, ") + v + QStringLiteral(" AS GroupValue") + kFrom +
                QStringLiteral(" WHERE ") + v + QStringLiteral(" IS NOT NULL AND ") + v + QStringLiteral(" <> '' AND ") +
                where + orderBy(order);
    }
    s.parameters = c.parameters;
    return s;
}

Statement CountStatement(const Node& query) {
    Compiler c;
    Statement s;
    // A query of track fields only walks the tracks in the order they lie,
    // each finding its album by the album's key (the unary + keeps the engine
    // from walking the albums and looking each one's tracks up instead).
    const QString from = namesAlbumField(query) ? kFrom
                                                : QStringLiteral(" FROM Track INNER JOIN Album ON +Track.AlbumID = Album.AlbumID");
    s.sql = QStringLiteral("SELECT Count(*) AS [Count]") + from + QStringLiteral(" WHERE ") + c.condition(query);
    s.parameters = c.parameters;
    return s;
}

Statement EveryFieldStatement() {
    Node any;
    any.kind = Node::Kind::Or;
    for (const Field& f : Fields()) {
        auto empty = std::make_unique<Node>();
        empty->field = &f;
        any.children.push_back(std::move(empty));  // field = "": compares nothing the query holds
    }
    return TracksStatement(any);
}

}  // namespace query
