// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The bytes of the profile file at path, or nothing with error, one line that names
// the file, saying why: it is not a regular file (a folder, a FIFO, a device, through a
// link or not), it is larger than 1 MiB, or it cannot be read. Opened without
// blocking, so that a FIFO never waits for a writer.
std::optional<QByteArray> readProfileFile(const QString& path, QString& error);

// text with its control characters and NULs written as C escapes (\n, \t, \x00), so
// that a word echoed from a file can neither cut a message short nor move the cursor.
QString escapedControls(const QString& text);
