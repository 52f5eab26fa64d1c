#pragma once
// `zemlisto-run --check TARGET [--library DIR]... FILE...`: checks playlist
// files, written by anyone, against a reader's rules and prints a row for
// every line that reader would lose.

#include <QString>
#include <QStringList>

struct TCheckCommand {
    QString Reader;  // a reader's word, or "list" for the rules table
    QStringList Libraries;
    QStringList Files;
};

// Whether the arguments ask for a check rather than a run.
bool IsCheckCommand(const QStringList& arguments);
// "" and `command` filled, or what is wrong.
QString ParseCheckCommand(const QStringList& arguments, TCheckCommand& command);
// Exit code: 0 every entry is found, 1 some are not, 2 a file could not be read.
int RunCheckCommand(const TCheckCommand& command);
QString CheckCommandHelp();
