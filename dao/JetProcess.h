#pragma once
// Runs the reader process (zem-jetread) and decodes what it hands over.

#include "dao/JetWire.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

struct JetColumn {
    QString name;
    uint8_t jetType = 0;
    bool included = true;  // its values are in the rows
};

struct JetCatalogue {
    int jetVersion = 0;  // the version byte of the file header
    QStringList tables;  // user tables
    // The columns of each table, in the order of `tables`; none when its
    // definition gives none (reading the table then says why).
    std::vector<std::vector<JetColumn>> columns;
};

// One value of a row as the reader sent it. Text (UTF-8) and bytes point
// into the reader's stream and stay valid during the row's callback only.
struct JetCell {
    jetwire::Tag tag = jetwire::Null;
    int64_t integer = 0;   // Integer
    double real = 0;       // Double, Date (days since 1899-12-30)
    const char* data = ""; // Text, Bytes
    uint32_t size = 0;
};

// The reader program: $ZEM_JETREAD, else the installed one (libexec, found
// from the running program's folder), else zem-jetread beside the running
// program, else, for a program of the build tree, the build tree's own.
// Empty when none is executable.
QString JetReaderProgram();
// Why JetReaderProgram() found none: the program is missing, or one is
// there that cannot be run (a folder on its path this user cannot enter).
QString JetReaderUnavailable();

// Of a table with an integer column of this name (case ignored), only the
// rows whose value in it is one of the keys.
struct JetRowFilter {
    QString column;
    QList<int> keys;
};

// Both throw DAOException with a readable reason.
JetCatalogue ReadJetCatalogue(const QString& program, const QString& file);
// `wanted` names the columns whose values are read (case ignored; none: all
// of them); a row holds the values of the included columns in table order.
// `rows`: the first filter whose column the table has chooses its rows (the
// reader looks at that column before it decodes the rest of a row); none of
// them: every row. A filter too long to hand over chooses nothing.
void ReadJetTable(const QString& program, const QString& file, const QString& table,
                  const std::function<void(const std::vector<JetColumn>&)>& onColumns,
                  const std::function<void(const std::vector<JetCell>&)>& onRow, const QStringList& wanted = {},
                  const QList<JetRowFilter>& rows = {});

// Reads the tables of a plan with up to `atOnce` reader processes at a time,
// and hands each over, when it is asked for in the plan's order, exactly as
// ReadJetTable would: the same columns, rows and failures. What a reader
// sends before its table's turn is kept, up to a bound beyond which the
// reader waits for its turn; so it costs little memory whatever the tables
// hold. Meant for reads with row filters, whose output is small.
class JetTableReadAhead {
public:
    struct Table {
        QString name;
        QStringList wanted;
    };
    JetTableReadAhead(const QString& program, const QString& file, const QList<JetRowFilter>& rows,
                      const std::vector<Table>& plan, int atOnce);
    ~JetTableReadAhead();
    JetTableReadAhead(const JetTableReadAhead&) = delete;
    JetTableReadAhead& operator=(const JetTableReadAhead&) = delete;

    // ReadJetTable with this program, file and filters. The tables of the
    // plan before this one are passed over; one the plan does not hold (by
    // name and columns) is read on its own.
    void Read(const QString& table, const QStringList& wanted,
              const std::function<void(const std::vector<JetColumn>&)>& onColumns,
              const std::function<void(const std::vector<JetCell>&)>& onRow);

private:
    struct Pending;
    // Starts readers of the tables to come, in order, while fewer than
    // `atOnce` run; `running` counts those not among the tables to come.
    void startReaders(int running);
    // Takes in the current table's output as it comes, and what the readers
    // ahead send; false when the current one stays silent too long.
    bool pumpUntilEnd(Pending& current, int idleTimeoutMs,
                      const std::function<void(const std::vector<JetColumn>&)>& onColumns,
                      const std::function<void(const std::vector<JetCell>&)>& onRow);

    QString program_;
    QString file_;
    QList<JetRowFilter> rows_;
    int atOnce_;
    std::deque<std::unique_ptr<Pending>> pending_;
};
