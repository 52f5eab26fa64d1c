#pragma once
// The catalogue's selection queries: how many albums and playlists each of
// the six choices covers, and their ID lists in the order a run walks them.
// Qt Core only; the catalogue is only read.

#include "dao/DAO.h"

#include <QString>
#include <QStringList>
#include <memory>

// A selection list is "(" id "," id ... ")" with decimal IDs. An empty list
// means nothing is selected. A list of any other form never reaches a
// statement: the counts raise DAOException, the ID routines return false.

bool IsSelectionList(const QString& SelectionList);

// Counts raise DAOException on any failure.
int CountAllAlbums(DAODatabase& CATdatabase);
int CountMarkedAlbums(DAODatabase& CATdatabase);
int CountSelectedAlbums(DAODatabase& CATdatabase, const QString& SelectionList);
int CountAllPlaylists(DAODatabase& CATdatabase);
int CountMarkedPlaylists(DAODatabase& CATdatabase);
int CountSelectedPlaylists(DAODatabase& CATdatabase, const QString& SelectionList);
// The statements of the counts above, so that the tables they read can be
// read once with every column any of them needs.
QStringList CountStatements();

// ID recordsets, positioned on their first row; false (and `Recordset`
// untouched) when the statement cannot be run.
bool OpenAllAlbums(DAODatabase& CATdatabase, std::unique_ptr<DAORecordset>& Recordset);
bool OpenMarkedAlbums(DAODatabase& CATdatabase, std::unique_ptr<DAORecordset>& Recordset);
bool OpenSelectedAlbums(DAODatabase& CATdatabase, std::unique_ptr<DAORecordset>& Recordset,
                        const QString& SelectionList);
bool OpenAllPlaylists(DAODatabase& CATdatabase, std::unique_ptr<DAORecordset>& Recordset);
bool OpenMarkedPlaylists(DAODatabase& CATdatabase, std::unique_ptr<DAORecordset>& Recordset);
bool OpenSelectedPlaylists(DAODatabase& CATdatabase, std::unique_ptr<DAORecordset>& Recordset,
                           const QString& SelectionList);

