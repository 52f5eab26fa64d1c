#pragma once
// What the user can process: the host's selection turned into an ID list,
// the six choices with their counts, and the choice made at start.

#include <QString>
#include <array>
#include <optional>

class DAODatabase;

enum class TAction { AllAlbums, MarkedAlbums, SelectedAlbums, AllPlaylists, MarkedPlaylists, SelectedPlaylists };

// The six choices in the order the run takes the first one that is on.
inline constexpr TAction kAllActions[] = {TAction::AllAlbums,    TAction::MarkedAlbums,    TAction::SelectedAlbums,
                                          TAction::AllPlaylists, TAction::MarkedPlaylists, TAction::SelectedPlaylists};

struct THostSelection {
    QString SelectionList;  // "(" id "," id ... ")", "" when nothing usable is selected
    QString SelectedType;   // "Album", "Playlist" or whatever the host sent
    int SelectedCount = 0;
};

constexpr int kMaxSelectedItems = 200;

// Builds the ID list from the host's selected-records text ("Album,12,15").
// Returns the new list, or "Error" when the type is neither "Album" nor
// "Playlist" or an identifier is not a decimal number. A type word without
// identifiers counts as nothing selected.
QString BuildSelectionList(const QString& selectedRecords, THostSelection& selection);

// The warning for a selection that cannot be used ("" when it can): one that
// is neither of albums nor of playlists, or holds more than 200 items. Such a
// selection is cleared, as if nothing were selected.
QString TakeSelectionWarning(THostSelection& selection);

struct TActionCounts {
    std::array<int, 6> counts{};  // by TAction
    int operator[](TAction a) const { return counts[size_t(a)]; }
    int& operator[](TAction a) { return counts[size_t(a)]; }
};

// The six counts, queried in the program's fixed order; a failing count raises.
// Counted on the catalogue as it is now (read again when it changed).
TActionCounts CountActions(DAODatabase& db, const THostSelection& selection);

// The first choice with something to process, in the order selected albums,
// selected playlists, marked albums, marked playlists, all albums, all playlists.
std::optional<TAction> InitialChoice(const TActionCounts& counts);

bool IsPlaylistAction(TAction action);
// Caption of a choice with its count ("Selected albums (3)").
QString ActionCaption(TAction action, int count);
