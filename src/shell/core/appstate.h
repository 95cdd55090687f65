#pragma once

#include <QString>

namespace vd {

// The configuration values the process holds from start-up to the end.
struct AppState {
    // The per-user data folder; ends with a separator.
    QString dataFolder;
    // "BDPath" or its default, read when the main window is created.
    QString configuredDatabasePath;
    // The file the data module connects to; empty until the database-file
    // check passes or the settings dialog's "Закрыть" sets it.
    QString databasePathInUse;
    // The folder of the list files; ends with a separator.
    QString settingsFolder;
    // Set until the main window has been shown once.
    bool firstShow = true;
    // Set when the person quit the sign-in to a server database: the run
    // ends before the main window shows.
    bool quitAtStart = false;
};

// The process's values.
AppState &appState();

} // namespace vd
