/*
 * Turns a JSON description of tables into a Jet file. For each table, its columns are parsed and
 * added to a JetWriter, then each row's cells are converted one by one into writer values and
 * appended; finish is called once all tables are in. Every error surfaces as JetError, and row
 * errors are rewrapped with the table name and 1-based row number. If an exception leaves
 * writeDescription, the writer is destroyed without finish, so the output file is left incomplete.
 */
#include "tools/jet/JetDescription.h"

#include "tools/jet/JetWriter.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace jet {

namespace {

// Matches the type name case-blind, so "Long" and "LONG" both give LongInteger. An unknown name
// throws and names the column.
ColumnKind kindNamed(const QString& type, const QString& column) {
    static const std::pair<const char*, ColumnKind> kinds[] = {
        {"yesno", ColumnKind::YesNo},   {"byte", ColumnKind::Byte},         {"integer", ColumnKind::Integer},
        {"long", ColumnKind::LongInteger}, {"double", ColumnKind::Double}, {"datetime", ColumnKind::DateTime},
        {"text", ColumnKind::Text},     {"memo", ColumnKind::Memo},         {"binary", ColumnKind::LongBinary}};
    for (const auto& [name, kind] : kinds)
        if (type.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return kind;
    throw JetError("column " + column.toStdString() + " has unknown type '" + type.toStdString() + "'");
}

// The parsed wall-clock time is taken as UTC so the machine's zone never shifts it, then counted
// in days from 1899-12-30.
double daysOf(const QString& iso) {
    QDateTime dt = QDateTime::fromString(iso, Qt::ISODate);
    if (!dt.isValid()) throw JetError("'" + iso.toStdString() + "' is not an ISO date");
    dt.setTimeSpec(Qt::UTC);
    const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    const qint64 ms = epoch.msecsTo(dt);
    const double days = double(ms) / 86400000.0;
    // Example: 1899-12-29T06:00 is 0.75 days back, so days is -0.75, whole is -1 and the fraction
    // 0.25, giving -1.25.
    if (days >= 0) return days;
    // Before the epoch the whole days count back and the time still counts forward.
    const double whole = std::floor(days);
    return whole - (days - whole);
}

// A JSON null or missing cell gives NULL for any kind. Otherwise the JSON type must suit the
// column kind or the call throws naming the column: yesno takes only true or false, and integer
// kinds take JSON numbers, with range checks left to the writer.
Value valueFor(const QJsonValue& v, const Column& column) {
    if (v.isNull() || v.isUndefined()) return Value::null();
    switch (column.kind) {
    case ColumnKind::YesNo:
        if (v.isBool()) return Value::boolean(v.toBool());
        break;
    case ColumnKind::Byte:
    case ColumnKind::Integer:
    case ColumnKind::LongInteger:
        if (v.isDouble()) return Value::integer(v.toInteger());
        break;
    case ColumnKind::Double:
        if (v.isDouble()) return Value::real(v.toDouble());
        break;
    case ColumnKind::DateTime:
        if (v.isDouble()) return Value::real(v.toDouble());
        if (v.isString()) return Value::real(daysOf(v.toString()));
        break;
    case ColumnKind::Text:
    case ColumnKind::Memo:
        if (v.isString()) return Value::text(v.toString().toStdString());
        break;
    case ColumnKind::LongBinary:
        if (v.isString()) {
            // Decoding aborts on any character outside base64, and such text then counts as a
            // value of the wrong kind.
            auto decoded = QByteArray::fromBase64Encoding(v.toString().toLatin1(),
                                                          QByteArray::AbortOnBase64DecodingErrors);
            if (decoded.decodingStatus == QByteArray::Base64DecodingStatus::Ok)
                return Value::binary(decoded.decoded.toStdString());
        }
        break;
    }
    throw JetError("value of the wrong kind for column " + column.name);
}

}  // namespace

void writeDescription(const QByteArray& json, const QString& outputPath) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (doc.isNull()) throw JetError("description is not JSON: " + error.errorString().toStdString());
    // A missing or non-array "tables" entry gives an empty list, producing a file that holds only
    // the writer's own catalogue table.
    const QJsonArray tables = doc.object().value("tables").toArray();
    JetWriter writer(outputPath.toStdString());
    for (const QJsonValue& tv : tables) {
        const QJsonObject t = tv.toObject();
        const std::string tableName = t.value("name").toString().toStdString();
        std::vector<Column> columns;
        for (const QJsonValue& cv : t.value("columns").toArray()) {
            const QJsonObject c = cv.toObject();
            Column col;
            col.name = c.value("name").toString().toStdString();
            col.kind = kindNamed(c.value("type").toString(), QString::fromStdString(col.name));
            // A missing size gives 255. It is read for every column, but only text columns use it.
            col.textLength = c.value("size").toInt(255);
            columns.push_back(col);
        }
        const int handle = writer.addTable(tableName, columns);
        int rowNo = 0;
        for (const QJsonValue& rv : t.value("rows").toArray()) {
            ++rowNo;
            const QJsonArray cells = rv.toArray();
            std::vector<Value> values;
            try {
                // A row must carry exactly one cell per column, in column order.
                if (cells.size() != qsizetype(columns.size())) throw JetError("wrong number of values");
                for (size_t i = 0; i < columns.size(); ++i) values.push_back(valueFor(cells[qsizetype(i)], columns[i]));
                writer.addRow(handle, values);
            } catch (const JetError& e) {
                // Only errors from this row are wrapped; errors in column definitions keep their
                // own message.
                throw JetError("table " + tableName + ", row " + std::to_string(rowNo) + ": " + e.what());
            }
        }
    }
    writer.finish();
}

}  // namespace jet
