// The engine program: start-up, then the command loop on standard input and
// output. It ends only through an exit with a code.
#include "z4start.h"

int main(int argc, char** argv) {
    zbl::ZorbelMain(argc, argv);
}
