#include "dao/JetFunctions.h"

#include <QString>

#include <algorithm>
#include <cctype>
#include <string>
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

}  // namespace

bool RegisterJetFunctions(sqlite3* db) {
    constexpr int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    return sqlite3_create_function(db, "LCase", 1, flags, nullptr, changeCase<false>, nullptr, nullptr) == SQLITE_OK &&
           sqlite3_create_function(db, "UCase", 1, flags, nullptr, changeCase<true>, nullptr, nullptr) == SQLITE_OK;
}
