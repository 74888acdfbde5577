#include "tapplication.h"
#include "tform1.h"

// The command line and the environment are not read.
int main()
{
    TApplication application;
    application.CreateForm(Form1);
    return application.Run();
}
