#include "app/QuavelApp.h"

int main(int argc, char** argv)
{
    quavel::app::CQuavelApp app(argc, argv);
    return app.InitInstance();
}
