#pragma once
// Table descriptions in JSON for the Jet writer:
//
//   {"tables": [{"name": "Album",
//                "columns": [{"name": "AlbumID", "type": "long"},
//                            {"name": "Title", "type": "text", "size": 100}],
//                "rows": [[1, "Blue"], [2, null]]}]}
//
// Column types: yesno, byte, integer, long, double, datetime, text, memo,
// binary. A datetime value is a number of days since 1899-12-30 or an ISO
// text ("2001-02-03T04:05:06"); a binary value is base64 text; null is NULL.

#include <QByteArray>
#include <QString>

namespace jet {

// Throws JetError with a message naming the table, row and column at fault.
void writeDescription(const QByteArray& json, const QString& outputPath);

}  // namespace jet
