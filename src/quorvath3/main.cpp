// The client program.
#include "quorvath3/startup.h"

int main(int argc, char** argv)
{
    return QuorvathMain(argc, argv);
}
