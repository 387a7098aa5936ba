// The program's entry on DOS: the start-up code (start.cpp) checks the
// CPU, clears the zeroed data, runs the constructors, splits the command
// tail into words and calls this; its result is the exit code.
#pragma once

int callwright_dos_main(int argc, char** argv);
