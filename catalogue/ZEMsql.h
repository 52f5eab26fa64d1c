#pragma once
// Every query the program runs on the open catalogue: counts and ID lists of
// albums and playlists, and the loaders that fill album and track records
// with their lookups, credits and pictures. The catalogue is only read.

#include "catalogue/ZEM_classes.h"
#include "dao/DAO.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

// ---- selection queries ---------------------------------------------------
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
