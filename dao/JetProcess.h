#pragma once
// Runs the reader process (zem-jetread) and decodes what it hands over.

#include "dao/DAOValue.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

struct JetCatalogue {
    int jetVersion = 0;  // the version byte of the file header
    QStringList tables;  // user tables
};

struct JetColumn {
    QString name;
    uint8_t jetType = 0;
};

// The reader program: $ZEM_JETREAD, else zem-jetread beside the running
// program, else the one of the build tree. Empty when none is executable.
QString JetReaderProgram();

// Both throw DAOException with a readable reason.
JetCatalogue ReadJetCatalogue(const QString& program, const QString& file);
void ReadJetTable(const QString& program, const QString& file, const QString& table,
                  const std::function<void(const std::vector<JetColumn>&)>& onColumns,
                  const std::function<void(const std::vector<DAOValue>&)>& onRow);
