// dyxbackup: the backup and restore runs of the working folder, from the command line.
#include "archive/deflate_jobs.h"
#include "cli/command.h"
#include "errors/error_sys.h"
#include "support/run_clock.h"
#include "tables/rdd.h"

int main(int argc, char** argv) {
    dyx::markProgramStart();
    // Before any thread: the pieces of the archives it packs and unpacks reuse the heap.
    dyx::archive::keepPieceBuffersInTheHeap();
    // Before anything else: every runtime error from here on reaches the handler.
    dyx::ERRORSYS();
    dyx::rddSetDefault("DBFCDX");
    return dyx::cli::dyxbackupMain(argc, argv);
}
