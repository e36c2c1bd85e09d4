#pragma once

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

// Asks the user for a folder; none when the user cancels.
using FolderPicker = std::function<QCoro::Task<std::optional<QString>>()>;

// Hands an invoice's PDF over as the file "<name>.pdf": into the folder `pickFolder` gives, or
// into the downloads folder without a picker. The file is written whole before it takes its name
// (a crash leaves no half file) and never replaces another: when "<name>.pdf" exists, the first
// free "<name> (2).pdf", "<name> (3).pdf"... is taken. Gives the path the file was saved at, or
// none when the user cancelled the picker (nothing is written). Throws std::invalid_argument when
// `name` is empty or holds anything but digits and "-", std::runtime_error when the file cannot be
// written.
QCoro::Task<std::optional<QString>> shareSave(QByteArray pdf, QString name, FolderPicker pickFolder = {});
