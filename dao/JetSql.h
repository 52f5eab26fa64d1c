#pragma once
#include <QString>

// Rewrites a Jet SQL statement for SQLite: True/False become -1/0, the
// column name Index (and any other word SQLite reserves, after a dot) is
// bracketed, double-quoted strings become single-quoted and & joins text.
// Text in quotes and brackets is left as it is.
QString TranslateJetSql(const QString& jetSql);
