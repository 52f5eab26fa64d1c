/*
 * Scans the Jet statement once from left to right and copies it token by token into SQLite text.
 * Single-quoted strings and bracketed names pass through unchanged. Double-quoted strings are
 * re-quoted with single quotes, and & becomes ||. Words are checked for True, False, Index, or a
 * reserved word after a dot. A token that starts with a digit is copied whole, so the e in 1e5 is
 * never read as a word.
 */
#include "dao/JetSql.h"

#include <sqlite3.h>

namespace {

bool identStart(QChar c) { return c.isLetter() || c == '_'; }
bool identPart(QChar c) { return c.isLetterOrNumber() || c == '_'; }

bool sqliteKeyword(const QString& word) {
    const QByteArray w = word.toUtf8();
    // Nonzero when the text, at its given length, is one of SQLite's keywords, such as order or
    // group.
    return sqlite3_keyword_check(w.constData(), int(w.size())) != 0;
}

// A '.' here means the word being read follows a table name, as in t . Order. Returns a null QChar
// when out is empty or only blanks.
QChar previousNonSpace(const QString& out) {
    for (qsizetype i = out.size() - 1; i >= 0; --i)
        if (!out[i].isSpace()) return out[i];
    return {};
}

}  // namespace

QString TranslateJetSql(const QString& in) {
    QString out;
    out.reserve(in.size() + 16);
    qsizetype i = 0;
    const qsizetype n = in.size();
    while (i < n) {
        const QChar c = in[i];
        if (c == '\'') {  // a string: copied whole, doubled quotes included
            qsizetype j = i + 1;
            while (j < n) {
                if (in[j] == '\'') {
                    // A doubled quote belongs to the text. An unclosed string leaves j at n, so
                    // the rest of the statement is copied as it stands.
                    if (j + 1 < n && in[j + 1] == '\'') {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            out += in.mid(i, j + 1 - i);
            i = j + 1;
        } else if (c == '"') {  // Jet also quotes strings with double quotes
            QString text;
            qsizetype j = i + 1;
            while (j < n) {
                if (in[j] == '"') {
                    if (j + 1 < n && in[j + 1] == '"') {
                        text += '"';
                        j += 2;
                        continue;
                    }
                    break;
                }
                text += in[j++];
            }
            // For example, "it's" becomes 'it''s': doubled double quotes are undone first, then
            // single quotes are doubled.
            out += '\'' + QString(text).replace("'", "''") + '\'';
            i = j + 1;
        } else if (c == '[') {
            qsizetype j = in.indexOf(']', i);
            // An unclosed bracket takes the rest of the statement.
            if (j < 0) j = n - 1;
            out += in.mid(i, j + 1 - i);
            i = j + 1;
        } else if (c == '&') {
            out += "||";
            ++i;
        } else if (identStart(c)) {
            qsizetype j = i;
            while (j < n && identPart(in[j])) ++j;
            const QString word = in.mid(i, j - i);
            const bool qualified = previousNonSpace(out) == '.';
            // Only unqualified: after a dot, True and False name columns.
            if (!qualified && word.compare("True", Qt::CaseInsensitive) == 0) out += "-1";
            else if (!qualified && word.compare("False", Qt::CaseInsensitive) == 0) out += "0";
            else if (word.compare("Index", Qt::CaseInsensitive) == 0 || (qualified && sqliteKeyword(word)))
                out += '[' + word + ']';
            else out += word;
            i = j;
        } else if (c.isDigit()) {  // keep numbers such as 1e5 whole
            qsizetype j = i;
            while (j < n && identPart(in[j])) ++j;
            out += in.mid(i, j - i);
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}
