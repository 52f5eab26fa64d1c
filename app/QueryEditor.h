#pragma once
// What the query window does, without the window: the count of matching
// tracks as the user types, the saved queries, writing a query's playlists
// with the stored playlist choices, and the choice to keep saved query
// playlists fresh when the catalogue changes.

#include "app/QueryPlaylistJob.h"

class TDM;

class TQueryEditor {
public:
    explicit TQueryEditor(TDM& dm) : dm_(dm) {}

    struct Count {
        int tracks = -1;        // -1: the query is wrong or cannot be counted
        QString text;           // "1,234 tracks match", or what is wrong and where
        int errorPosition = -1; // in the query, when it is wrong
        int errorLength = 0;
    };
    Count CountFor(const QString& queryText);

    // The part of the query box to mark when the query is wrong: the place
    // the count names, kept inside the text (something missing at the end
    // marks the last character). Length 0: nothing to mark.
    struct Span {
        int start = 0;
        int length = 0;
        bool operator==(const Span&) const = default;
    };
    static Span ErrorSpan(const QString& queryText, const Count& count);

    QList<TSavedQuery> Saved() const;
    bool Save(const TSavedQuery& query);
    bool Delete(const QString& name);

    // Writes the query's playlists into its folder with the stored playlist
    // choices and the window's path option and encoding.
    bool Write(const TSavedQuery& query, bool bareNames, TOutputEncoding encoding, TRunReporter& reporter);
    // Every saved query that names its folder.
    bool WriteSaved(bool bareNames, TOutputEncoding encoding, TRunReporter& reporter);

    bool KeepsFresh() const;
    void SetKeepsFresh(bool on);

private:
    bool write(const QList<TSavedQuery>& queries, bool bareNames, TOutputEncoding encoding, TRunReporter& reporter);
    TDM& dm_;
};
