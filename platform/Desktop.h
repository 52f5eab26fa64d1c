#pragma once
// What needs the desktop (Qt Gui): handing documents, addresses and programs
// to it as the Windows shell's ShellExecute does, and the screen's size.

#include <QSize>
#include <QString>

namespace platform {

// Execution results as ShellExecute gives them: above 32 is success.
namespace ShellExecResult {
constexpr int Ok = 42;
constexpr int FileNotFound = 2;
constexpr int PathNotFound = 3;
constexpr int AccessDenied = 5;
constexpr int NoAssociation = 31;
}  // namespace ShellExecResult

// "open" a document or address with the desktop's default handler, or start
// a program detached with params as its one argument (none when empty);
// "explore" a folder in the file manager. The file may be enclosed in
// double quotation marks. Whatever is missing (including a path in Windows
// form) gives "file not found".
int shellExecute(const QString& operation, const QString& file, const QString& params);

QSize primaryScreenSize();   // empty without a running GUI application

}  // namespace platform
