#pragma once

#include <QDir>
#include <QFileInfo>
#include <QString>

// Where a program finds the files shipped with it (about.pdf, the icon): beside itself, as in
// the build folder, or in the installed data folder, which lies at KESTRIN_RELATIVE_DATA_DIR
// from the programs' folder (../share/kestrin), wherever the installation was put.
namespace shipped {

// The path of `name` beside the program when it is there, else in the installed data folder
// when it is there; else the path beside the program, so that a message can name it.
inline QString locate(const QString& programFolder, const QString& name) {
    const QDir folder(programFolder);
    const QString beside = folder.filePath(name);
    if (QFileInfo::exists(beside))
        return beside;
    const QString installed =
        QDir::cleanPath(folder.filePath(QStringLiteral(KESTRIN_RELATIVE_DATA_DIR) + "/" + name));
    return QFileInfo::exists(installed) ? installed : beside;
}

} // namespace shipped
