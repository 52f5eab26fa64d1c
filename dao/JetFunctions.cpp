#include "dao/JetFunctions.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>
#include <sqlite3.h>

namespace {

template <bool Upper>
void changeCase(sqlite3_context* context, int, sqlite3_value** arguments) {
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(arguments[0]));
    const int size = sqlite3_value_bytes(arguments[0]);
    // Most catalogue text is ASCII: changed here without decoding it (a
    // query counts over every track as the user types).
    if (std::all_of(text, text + size, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string changed(text, size_t(size));
        for (char& c : changed)
            c = char(Upper ? std::toupper(static_cast<unsigned char>(c)) : std::tolower(static_cast<unsigned char>(c)));
        sqlite3_result_text(context, changed.data(), size, SQLITE_TRANSIENT);
        return;
    }
    const QString value = QString::fromUtf8(text, size);
    const QByteArray changed = (Upper ? value.toUpper() : value.toLower()).toUtf8();
    sqlite3_result_text(context, changed.constData(), int(changed.size()), SQLITE_TRANSIENT);
}

bool isAscii(const char* text, int size) {
    return std::all_of(text, text + size, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Whether `find` (ASCII) stands in `text`, ASCII letters in any case; the
// bytes of other characters are compared as they are, so never match.
bool holdsAsciiAnyCase(const char* text, int size, const char* find, int findSize) {
    const auto same = [](char a, char b) { return asciiLower(a) == b; };
    return std::search(text, text + size, find, find + findSize, same) != text + size || findSize == 0;
}

// The characters beyond ASCII that lower case turns into ASCII letters
// (KELVIN SIGN into k, say), as UTF-8.
const std::vector<QByteArray>& loweringToAscii() {
    static const std::vector<QByteArray> found = [] {
        std::vector<QByteArray> characters;
        for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
            // (U+0130 lowers to "i" and a combining dot with no single-character mapping.)
            if (QChar::toLower(c) == c && !QChar::isUpper(c) && !QChar::isTitleCase(c))
                continue;
            const QString lowered = QString::fromUcs4(&c, 1).toLower();
            if (std::any_of(lowered.begin(), lowered.end(), [](QChar l) { return l.unicode() < 0x80; }))
                characters.push_back(QString::fromUcs4(&c, 1).toUtf8());
        }
        return characters;
    }();
    return found;
}

bool holdsAny(const char* text, int size, const std::vector<QByteArray>& parts) {
    return std::any_of(parts.begin(), parts.end(), [&](const QByteArray& p) {
        return std::search(text, text + size, p.constData(), p.constData() + p.size()) != text + size;
    });
}

// ContainsAnyCase(text, find): 1 when LCase(text) holds LCase(find), else 0;
// NULL when either is NULL. A query's "contains" runs it on every track as
// the user types: ASCII to find is looked for where the text lies, without
// decoding or copying it. Characters beyond ASCII keep ASCII letters next
// to them as they are when lowered, so an ASCII match found that way is a
// match of the lowered text, and only a text holding a character that
// lowers into ASCII is lowered whole to look again.
void containsAnyCase(sqlite3_context* context, int, sqlite3_value** arguments) {
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL || sqlite3_value_type(arguments[1]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(arguments[0]));
    const int size = sqlite3_value_bytes(arguments[0]);
    const auto* find = reinterpret_cast<const char*>(sqlite3_value_text(arguments[1]));
    const int findSize = sqlite3_value_bytes(arguments[1]);
    if (!text || !find) {
        sqlite3_result_error_nomem(context);
        return;
    }
    if (isAscii(find, findSize)) {
        std::string lowered(find, size_t(findSize));
        for (char& c : lowered) c = asciiLower(c);
        if (holdsAsciiAnyCase(text, size, lowered.data(), findSize)) {
            sqlite3_result_int(context, 1);
            return;
        }
        if (isAscii(text, size) || !holdsAny(text, size, loweringToAscii())) {
            sqlite3_result_int(context, 0);
            return;
        }
    }
    const QString inText = QString::fromUtf8(text, size).toLower();
    sqlite3_result_int(context, inText.contains(QString::fromUtf8(find, findSize).toLower()) ? 1 : 0);
}

}  // namespace

bool RegisterJetFunctions(sqlite3* db) {
    constexpr int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    return sqlite3_create_function(db, "LCase", 1, flags, nullptr, changeCase<false>, nullptr, nullptr) == SQLITE_OK &&
           sqlite3_create_function(db, "UCase", 1, flags, nullptr, changeCase<true>, nullptr, nullptr) == SQLITE_OK &&
           sqlite3_create_function(db, "ContainsAnyCase", 2, flags, nullptr, containsAnyCase, nullptr, nullptr) == SQLITE_OK;
}
