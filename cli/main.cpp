// brevantix-check: checks IGES files from the command line. Everything happens in RunCheck.

#include "cli/check.h"
#include "cli/platform.h"

#include <iostream>

int main(int argc, char** argv)
{
    cli::RemoveTemporaryFilesOnInterrupt();
    cli::UseBinaryStandardStreams();
    return cli::RunCheck(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr,
                         cli::CurrentEnvironment());
}
