#pragma once

#include <QByteArray>
#include <QDir>
#include <QPair>
#include <QString>
#include <QStringList>

// The library root: the home folder followed by "/Quillet Projects/"; always ends with "/".
QString projectsFolderPath();

// (major, minor) of a dotted version text such as "2.2.0.0"; (-1, -1) when it is not one.
QPair<int, int> versionMajorMinor(const QString &version);

// True when path, with links and ".." resolved, lies strictly inside folder.
bool pathIsInside(const QString &path, const QString &folder);

// Copies a folder tree. Patterns are wildcards matched against an entry's whole path; matching
// entries are skipped. Symbolic links are never followed nor copied. False on the first failure.
bool copyDirectory(const QDir &source, const QDir &destination, bool recursive, bool overwrite,
                   const QStringList &excludePatterns = {});
bool copyDirectoryRecursive(const QDir &source, const QDir &destination, bool recursive, bool overwrite,
                            const QStringList &excludePatterns = {});

// Removes a folder tree, hidden files included; links are removed as links, their targets untouched.
bool removeDirectory(const QString &path, bool stopOnError);
bool removeDirectoryRecursive(const QString &path, bool keepFolder, bool stopOnError);

// Appends relativePath and the folders below it to folders and every file below it to files, as paths
// relative to basePath with "/" separators, depth first in name order. Hidden entries are listed;
// symbolic links are neither listed nor followed.
void listDirectoryTree(const QString &basePath, const QString &relativePath, QStringList &folders,
                       QStringList &files, bool skipEmptyFolders);

// The whole file as UTF-8; a null text when it cannot be opened.
QString readTextFile(const QString &filePath);
// The whole file (usually a resource); empty bytes and a warning when it cannot be opened.
QByteArray readResourceFile(const QString &filePath);
// Creates the folder and its missing parents; true when it exists afterwards.
bool makePath(const QString &folderPath);
