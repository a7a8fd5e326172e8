// The release, for a program built alone with one compiler command. The
// build checks at configure time that it is the project's version.
#pragma once

#define CONSOLETOOLS_VERSION "1.5.0"
