#pragma once
// Free helper routines shared by every part of the program: shell file
// operations with readable error texts, packed version numbers, delimited
// texts, audio paths, and facts about the system, the user and files. What
// needs the desktop is in ZEMdesktop.h.

#include <QString>
#include <QDateTime>
#include <QVariant>
#include <cstdint>

// Shell file-operation flags (values as the Windows shell defines them).
constexpr int FOF_SILENT = 0x0004;
constexpr int FOF_NOCONFIRMATION = 0x0010;
constexpr int FOF_NOCONFIRMMKDIR = 0x0200;

QString FileOpErrorText(int code, bool aborted);
QString ShellDelete(const QString& path, int flags);
QString ShellCopyToFolder(const QString& source, const QString& target);

QString VersionToText(int packed, int parts);
int VersionToNumber(const QString& text);

QString DelimitedItem(const QString& text, const QString& delimiter, int index, bool trim);
int DelimitedCount(const QString& text, const QString& delimiter);

QString CombineAudioPath(const QString& baseFolder, const QString& folder, const QString& fileName);

// The program path of a running process of the current user with this file
// name (ASCII case ignored), "" when there is none.
QString RunningProgramPath(const QString& programFileName);

QString ImageTypeText(int type);

QString VariantToText(const QVariant& value);  // null or empty value: ""

QString DocumentsFolder(bool withBackslash);
QString FileVersionText(const QString& path);
int64_t FileSizeOf(const QString& path);        // throws std::runtime_error when unreadable
double FileDateOf(const QString& path);         // local time as days since 1899-12-30; -1 if missing
QString UrlFileName(const QString& address);

QString OSProductName();
bool IsWindows7();
bool IsWindowsVista();
QString LocalComputerName();
QString LocalUserName();

// Date helpers for the program's double dates (days since 1899-12-30).
double DateToDouble(const QDateTime& dt);
QDateTime DoubleToDate(double d);
double TodayAsDouble();  // today's date, whole days
