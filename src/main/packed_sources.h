// A copy of the program that halvik-pack made carries another application's documents, icon and
// identity in a trailer; they replace the compiled-in ones before anything reads them.
#pragma once

#include "main/app_sources.h"

namespace halvik {

// Reads the program's own file. Without a trailer `sources` stays as it is; a damaged trailer
// is fatal, since running as Halvik instead would be running as another application.
void use_packed_documents(AppSources& sources);

}  // namespace halvik
