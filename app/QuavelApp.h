// CQuavelApp: the application object. Starts the Qt application, runs the main dialog modally
// and ends when it closes.
#pragma once

#include <QApplication>

namespace quavel::app {

class CQuavelApp : public QApplication {
public:
    CQuavelApp(int& argc, char** argv);
    // The dialog's result is of no further use: the program ends after it, with 0.
    int InitInstance();
};

}  // namespace quavel::app
