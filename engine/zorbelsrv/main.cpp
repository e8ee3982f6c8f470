// The engine program: start-up, then the command loop on standard input and
// output. It ends only through an exit with a code.
#include "datax.h"
#include "init.h"
#include "xinterrupt.h"
#include "z4proc.h"
#include "z4start.h"

int main(int argc, char** argv) {
    // An interrupt during start-up is held as the flag, never the end of the
    // process; one that came before the first script is dropped there.
    zbl::z4catchinterrupt(zbl::InterruptHandler);
    // The engine serves one client over its standard input and output: it
    // ends with that client, also when the client is killed mid-statement.
    zbl::z4endwithparent();
    // The command loop serves the client's data requests with the remote
    // display's operations, which the interpreter library cannot reach itself.
    zbl::InstallDataExchange();
    // Start-up fills the command table and the constants from the command
    // library.
    zbl::InstallCommandLibrary();
    zbl::ZorbelMain(argc, argv);
}
