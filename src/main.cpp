/*
 * Hands the command line to tov_main and returns its exit status.
 */
#include "frame/startup.h"

int main(int argc, char** argv) { return tov_main(argc, argv); }
