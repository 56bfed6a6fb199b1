#pragma once

namespace wexlet {

// The name of SQLite's default file layer wrapped by the failing-disk seam (registered on
// first use); every connection to a library database opens through it.
const char* diskWriteVfs();

}  // namespace wexlet
