// CQuavelApp: the application object. Starts the Qt application, runs the main dialog modally
// and ends when it closes.
#pragma once

#include <QApplication>
#include <QString>
#include <QStringList>

#include <optional>

namespace quavel::app {

class CQuavelApp : public QApplication {
public:
    CQuavelApp(int& argc, char** argv);
    // The dialog's result is of no further use: the program ends after it, with 0.
    int InitInstance();

    // The file named on the command line (`quavel voice.wav`, as a file manager's "Open with"
    // starts it), if any: the first argument after the program's name that is no option, or the
    // one after "--".
    static std::optional<QString> StartupFile(const QStringList& arguments);
};

}  // namespace quavel::app
