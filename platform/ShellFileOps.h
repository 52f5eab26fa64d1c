#pragma once
// Copying and deleting files and folders with the result codes of the Windows shell:
// 0 success, 2 file not found, 3 path not found, 5 access denied, 113 source
// and target are the same file; any other failure gives the system's error
// number. Paths in Windows form name no file here and fail as a missing path.

#include <QString>

#include <optional>

namespace platform {

namespace ShellResult {
constexpr int Ok = 0;
constexpr int FileNotFound = 2;
constexpr int PathNotFound = 3;
constexpr int AccessDenied = 5;
constexpr int SameFile = 113;
}  // namespace ShellResult

// Copies a file (or a folder with its contents) to target. Target is a folder
// when it exists as one or ends with "/"; the copy then keeps the source's
// name. Otherwise target is the name of the copy. Missing folders are
// created and existing files replaced.
int shellCopy(const QString& source, const QString& target);

// The usual copy of a run in a few system calls: a regular file copied to a
// name that is still free. Nothing is done, and nullopt returned, when the
// source is not a regular file that can be opened, the name is taken or the
// folder is missing (shellCopy tells those cases apart); otherwise the result
// of the copy.
std::optional<int> shellCopyToFreeName(const QString& source, const QString& dest);

// Deletes a file, or a folder with everything in it.
int shellDelete(const QString& path);

}  // namespace platform
