/*
 * Entry point: passes the arguments to run_app and returns its result.
 */
#include "shell/app.h"

int main(int argc, char** argv) { return vantelo::shell::run_app(argc, argv); }
