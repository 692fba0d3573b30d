#pragma once
// Cabinet archives and SZDD ("LZ") compressed files, read with libmspack.
#include "app/updater_core/file_placement.h"

#include <QString>
#include <QStringList>

// Makes every file of the cabinet beside its place below aTargetFolder (the
// current folder when empty) in aSet, each checked against the length its
// entry records; nothing is placed yet. The names are checked before the
// first byte is written (see ExtractCabinet). False with aSet's error.
bool PrepareCabinet(const QString& aCabinetFile, const QString& aTargetFolder, TPlacementSet& aSet);

// Unpacks every file of the cabinet below aTargetFolder (the current folder
// when empty), recreating the folders the entry names hold. 0 on success,
// -1 on failure. Entry names that are absolute, carry a drive letter or a
// "." or ".." component reject the whole cabinet before anything is written;
// the files are placed only once all of them are complete, so a damaged or
// cut cabinet, or a full disk, changes no file.
// aError receives the reason of a failure, aWritten the files written.
int ExtractCabinet(const QString& aCabinetFile, const QString& aTargetFolder, QString* aError = nullptr,
                   QStringList* aWritten = nullptr);
// Whether the file is a cabinet that libmspack can open.
bool IsCabinetFile(const QString& aFileName);

// Expands an SZDD file into the name it records (its last character, "_",
// replaced by the recorded character, or dropped when none is recorded) in
// the same folder, deletes the compressed file and returns the expanded
// name. A file that is no SZDD file, or whose name records nothing, is left
// alone and its own name returned; so is one that fails to expand or expands
// to another length than its header records.
QString ExpandLZFile(const QString& aFileName, QString* aError = nullptr);
// Expands an SZDD file beside its place in aTargetFolder, under the name it
// records, checked against the length its header records and aCheck's
// checksum; aExpanded receives the place. False with aSet's error.
bool PrepareLZFile(const QString& aFileName, const QString& aTargetFolder, TPlacementSet& aSet,
                   TContentCheck aCheck = {}, QString* aExpanded = nullptr);
// Whether the file starts as an SZDD file does (damaged or not).
bool IsLZFile(const QString& aFileName);
// The name ExpandLZFile would write, empty when the file is no SZDD file.
QString ExpandedLZName(const QString& aFileName);
