#include "app/QuavelApp.h"
#include "os/Process.h"

int main(int argc, char** argv)
{
    // The per-process things (binary streams, libraries only from the program's folder); Qt
    // takes its arguments from the system's wide command line itself.
    (void)quavel::os::StartProcess(argc, argv);
    quavel::app::CQuavelApp app(argc, argv);
    return app.InitInstance();
}
