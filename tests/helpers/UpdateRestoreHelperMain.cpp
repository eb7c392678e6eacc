// Stands in for the previous copy's program when the swap script's test asks it to put itself back
// in place: the program's own helper command, nothing else.
#include "app/update/UpdateSwapJournal.h"

int main(int argc, char** argv) {
    return glimmet::UpdateSwapJournal::runHelperCommand(argc, argv).value_or(2);
}
