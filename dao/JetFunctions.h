#pragma once
// Jet's text functions that SQLite lacks, for statements on the catalogue:
// LCase(text) and UCase(text), lower and upper case in every script (SQLite's
// own lower() and upper() change only A to Z). NULL stays NULL. Beside them,
// ContainsAnyCase(text, find): 1 when LCase(text) holds LCase(find), else 0
// (NULL when either is NULL), without lowering a copy of every text.

struct sqlite3;

// False when SQLite refuses them (out of memory).
bool RegisterJetFunctions(sqlite3* db);
