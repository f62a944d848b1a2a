// Process entry of tamsel: the program's logic is ordinary code linked into
// the executable, so the entry goes straight to the start-up of that logic.
#include "main.h"

int main(int argc, char** argv) { return tamsel::user_main(argc, argv); }
