// Where the tests put their temporary files.
#ifndef TALLY_TESTS_TEMP_DIR_H
#define TALLY_TESTS_TEMP_DIR_H

#include <cstdlib>
#include <string>

namespace tally_test {

// TMPDIR when it is set, /tmp otherwise.
inline std::string temp_dir()
{
    const char* dir = std::getenv("TMPDIR");
    return dir && *dir ? dir : "/tmp";
}

}  // namespace tally_test

#endif
