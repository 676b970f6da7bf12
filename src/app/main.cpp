/*
 * Hands the process arguments to Start::main, whose result becomes the exit status.
 */
#include "app/start.hpp"

int main(int argc, char** argv) { return kavoskop::Start::main(argc, argv); }
